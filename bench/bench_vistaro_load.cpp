// Loading the viewer's terrain: LoadHeightGrid from a file on disk, with the
// vertices, the normals and the index array built, for grids of 256 and 1024
// posts a side.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "vistaro/core/terrain_mesh.h"

namespace {

using namespace kestrel::vistaro;

// Stores the low byte first whatever the byte order of the machine: 0x01020304 becomes 04 03 02
// 01. The caller makes sure that four bytes exist from the given position.
void Put32(std::vector<char>& bytes, size_t at, uint32_t value) {
    for (int k = 0; k < 4; ++k) bytes[at + k] = static_cast<char>(value >> (8 * k));
}

// A rolling n x n grid, written once per process and removed at exit.
class GridFile {
public:
    // The process id and n in the name keep concurrent runs and the two grid sizes apart.
    explicit GridFile(int n)
        : path_(std::filesystem::temp_directory_path() /
                ("bench_vistaro_load_" + std::to_string(getpid()) + "_" + std::to_string(n) + ".hgt")) {
        // Eight bytes of header, the post count and the spacing, then two bytes a post: 131,080
        // bytes for n = 256.
        std::vector<char> bytes(8 + static_cast<size_t>(n) * n * 2);
        Put32(bytes, 0, static_cast<uint32_t>(n * n));
        Put32(bytes, 4, std::bit_cast<uint32_t>(819.995f));
        for (int j = 0; j < n; ++j) {
            for (int i = 0; i < n; ++i) {
                // The heights stay between 500 and 5500, well inside 16 signed bits.
                const auto y = static_cast<uint16_t>(
                    static_cast<int16_t>(3000.0 + 2500.0 * std::sin(i * 0.05) * std::cos(j * 0.04)));
                const size_t at = 8 + (static_cast<size_t>(j) * n + i) * 2;
                bytes[at] = static_cast<char>(y);
                bytes[at + 1] = static_cast<char>(y >> 8);
            }
        }
        // The temporary stream closes at the end of this statement, so the file is complete before
        // anyone loads it.
        std::ofstream(path_, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    ~GridFile() { std::filesystem::remove(path_); }
    // A copy would remove the same file a second time, and the first removal would take it from
    // the other owner.
    GridFile(const GridFile&) = delete;
    GridFile& operator=(const GridFile&) = delete;
    std::string Path() const { return path_.string(); }

private:
    std::filesystem::path path_;
};

void BM_LoadHeightGrid(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    // Written before the loop, outside the timing, and removed when this function returns.
    const GridFile file(n);
    for (auto _ : state) {
        TerrainMesh mesh;
        if (LoadHeightGrid(file.Path(), mesh) != kHeightGridOk) {
            state.SkipWithError("the grid was refused");
            break;
        }
        benchmark::DoNotOptimize(mesh.vertices.data());
        // Asking for the index bytes inside the loop keeps that array in the measured work.
        benchmark::DoNotOptimize(mesh.IndexBytes().data());
    }
    state.SetItemsProcessed(state.iterations() * n * n);
    state.counters["posts"] = static_cast<double>(n) * n;
}
BENCHMARK(BM_LoadHeightGrid)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond);

}  // namespace
