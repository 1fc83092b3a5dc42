// Frames per second of the viewer on the offscreen driver (Mesa's software
// renderer here), at 800 x 600, for grids of 256 and 1024 posts a side with
// lighting, texture and the sun marker on: the whole frame, update to swap.
// Two views: the start view from the grid corner across the whole grid, and
// a flight over the middle of the grid, where most of it lies outside the
// view.  The CPU column counts every thread of the process: with two cores,
// no frame rate can pass two divided by that time.

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <malloc.h>

#include <SDL.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "vistaro/app/my_d3d_application.h"
#include "vistaro/core/terrain_mesh.h"

namespace {

using namespace kestrel::vistaro;

std::filesystem::path Folder() {
    const auto folder = std::filesystem::temp_directory_path() / ("bench_vistaro_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    return folder;
}

std::string WriteGrid(int n) {
    const auto path = Folder() / ("grid" + std::to_string(n) + ".hgt");
    std::vector<char> bytes(8 + static_cast<size_t>(n) * n * 2);
    const int32_t count = n * n;
    const float spacing = 819.995f;
    std::memcpy(bytes.data(), &count, 4);
    std::memcpy(bytes.data() + 4, &spacing, 4);
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            const auto y = static_cast<int16_t>(3000.0 + 2500.0 * std::sin(i * 0.05) * std::cos(j * 0.04));
            std::memcpy(bytes.data() + 8 + (static_cast<size_t>(j) * n + i) * 2, &y, 2);
        }
    }
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path.string();
}

std::string WriteTexture() {
    const auto path = Folder() / "texture.bmp";
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 512, 512, 32, SDL_PIXELFORMAT_ABGR8888);
    auto* pixels = static_cast<uint8_t*>(surface->pixels);
    for (int y = 0; y < 512; ++y) {
        for (int x = 0; x < 512; ++x) {
            uint8_t* p = pixels + y * surface->pitch + x * 4;
            p[0] = static_cast<uint8_t>(x / 2);
            p[1] = static_cast<uint8_t>(y / 2);
            p[2] = static_cast<uint8_t>(((x / 32 + y / 32) % 2) * 200);
            p[3] = 255;
        }
    }
    SDL_SaveBMP(surface, path.c_str());
    SDL_FreeSurface(surface);
    return path.string();
}

void Frames(benchmark::State& state) {
    mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);
    mallopt(M_MMAP_THRESHOLD, 256 * 1024 * 1024);
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("VISTARO_NO_DIALOGS", "1", 1);
    const int n = static_cast<int>(state.range(0));
    TerrainMesh mesh;
    if (LoadHeightGrid(WriteGrid(n), mesh) != 0) {
        state.SkipWithError("height grid not loaded");
        return;
    }
    const std::string texture = WriteTexture();
    {
        CMyD3DApplication app(mesh, texture);
        app.SetInitialClientSize(800, 600);
        if (app.Create() < 0) {
            state.SkipWithError("no offscreen OpenGL 3.3 device");
            return;
        }
        app.Viewer().showStats = true;
        if (state.range(1) == 0) {
            app.Camera().position = {0.0f, 6000.0f, 0.0f};
        } else {
            const float middle = (n - 1) * 819.995f / 2.0f;
            app.Camera().position = {middle, 6000.0f, middle};
        }
        app.RunFrames(3);
        glFinish();
        for (auto _ : state) {
            app.RunFrames(1);
            glFinish();
        }
        state.counters["frames_per_second"] =
            benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
        state.counters["triangles"] = static_cast<double>(2.0 * (n - 1) * (n - 1));
    }
    std::filesystem::remove_all(Folder());
}

BENCHMARK(Frames)
    ->ArgNames({"n", "middle"})
    ->Args({256, 0})
    ->Args({1024, 0})
    ->Args({256, 1})
    ->Args({1024, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    // CPU time of every thread: the renderer's own threads do much of the work.
    ->MeasureProcessCPUTime()
    ->MinTime(3.0);

}  // namespace
