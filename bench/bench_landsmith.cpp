// Mode "c" over 1024 x 1024 DXT1 textures: the whole run, its parts, and the
// same resample through the texture library's public API.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/paired_threads.h"
#include "console/console_silence.h"
#include "core/dds_file.h"
#include "core/file_system.h"
#include "landsmith/master_fartiles.h"
#include "tests/support/library_resize.h"
#include "landsmith/tile_images.h"
#include "landsmith/tile_resample.h"
#include "tools/texture_generator.h"

namespace {

using namespace kestrel;
using namespace kestrel::landsmith;
using kestrel::testing::LibraryResize;

// The run as Landsmith makes it: its messages go to the console (silenced
// here), so that their making is timed as in the tool.
RunContext Shown(RunContext run) {
    static ConsoleReporter reporter;
    run.reporter = &reporter;
    return run;
}

constexpr int kTextureEdge = 1024;
// Two sets of 16 tiles: 32 entries, 64 textures with day and night, enough
// that the first and last textures' start-up does not decide the time.
constexpr int kSets = 2;
constexpr int kTilesPerSet = 16;
constexpr int kEntries = kSets * kTilesPerSet;
constexpr int kTiles = 4;  // the first set's first tiles, for the parts below
// Edge in pixels of one resampled texture: at 4 bytes a pixel an entry is 4 * 16 * 16 = 1024
// bytes.
constexpr int kEntryEdge = 16;

// One folder of textures for the whole program.
const std::string& TextureFolder() {
    // Built on the first call and kept in a function static, so every later benchmark reads the
    // same files and generation runs once per process. Each benchmark asks for the folder before
    // its timed loop, which keeps generation out of the timings.
    static const std::string folder = [] {
        const std::string path = (std::filesystem::temp_directory_path() / "landsmith_bench_textures").string();
        std::filesystem::create_directories(path);
        SampleTextureOptions options;
        // The parentheses matter: they give one count per set, {16, 16}, where braces would give
        // the two counts {2, 16}.
        options.tilesPerSet = std::vector<int>(kSets, kTilesPerSet);
        options.textureSize = kTextureEdge;
        options.formats = {DdsWriteFormat::kDxt1};
        GenerateSampleTextures(path, options);
        return path;
    }();
    return folder;
}

// Two files for each of the first set's kTiles tiles, so 2 * 4 = 8 paths, in an order that keeps a
// tile's pair together.
std::vector<std::string> TexturePaths() {
    std::vector<std::string> paths;
    for (int k = 0; k < kTiles; ++k) {
        // Only the first eight characters of the sample name are kept; the two files of a tile
        // differ by the N before the extension.
        const std::string base = JoinPath(TextureFolder(), SampleTileName(0, k).substr(0, 8));
        paths.push_back(base + ".dds");
        paths.push_back(base + "N.dds");
    }
    return paths;
}

// Call this after the timed loop, when iterations() holds the number of passes run. The library
// divides the total by the measured time: 10 passes over 8 textures count as 80.
void ReportTextures(benchmark::State& state, size_t texturesPerIteration) {
    state.counters["textures/s"] = benchmark::Counter(static_cast<double>(state.iterations() * texturesPerIteration),
                                                      benchmark::Counter::kIsRate);
}

// The whole of mode "c": texture.bin, every texture read, decoded,
// resampled, and both master files written.
void BM_ModeC(benchmark::State& state) {
    const std::string folder = TextureFolder();
    for (auto _ : state) {
        ConsoleSilence quiet;
        benchmark::DoNotOptimize(BuildMasterFartiles(JoinPath(folder, "texture.bin"), folder,
                                                     JoinPath(folder, "day.raw"), JoinPath(folder, "night.raw"),
                                                     2 * kEntryEdge, Shown(bench::EveryProcessor())));
    }
    ReportTextures(state, 2 * kEntries);
}
BENCHMARK(BM_ModeC)->Unit(benchmark::kMillisecond);

// Mode "c" with one worker beside every processor.
void BM_ModeCWorkers(benchmark::State& state) {
    const std::string folder = TextureFolder();
    ConsoleSilence quiet;
    bench::RunPairedThreads(
        state,
        [&](const RunContext& run) {
            benchmark::DoNotOptimize(BuildMasterFartiles(JoinPath(folder, "texture.bin"), folder,
                                                         JoinPath(folder, "day.raw"), JoinPath(folder, "night.raw"),
                                                         2 * kEntryEdge, Shown(run)));
        },
        [] {});
}
BENCHMARK(BM_ModeCWorkers)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

// One texture as mode "c" loads it (read, decode, resample), buffers reused.
void BM_LoadTextureOurs(benchmark::State& state) {
    const std::vector<std::string> paths = TexturePaths();
    TextureWorkspace workspace;
    std::vector<uint8_t> pixels;
    bool reshaped = false;
    for (auto _ : state) {
        for (const std::string& path : paths) {
            benchmark::DoNotOptimize(LoadDdsSquare(path, kEntryEdge, pixels, workspace, reshaped, Shown({})));
        }
    }
    ReportTextures(state, paths.size());
}
BENCHMARK(BM_LoadTextureOurs)->Unit(benchmark::kMillisecond);

// The same, with the resample done by the library's public resize.
void BM_LoadTextureLibraryResize(benchmark::State& state) {
    const std::vector<std::string> paths = TexturePaths();
    // Identical bytes, or the comparison means nothing.
    TextureWorkspace workspace;
    std::vector<uint8_t> ours;
    bool reshaped = false;
    for (const std::string& path : paths) {
        LoadDdsSquare(path, kEntryEdge, ours, workspace, reshaped, Shown({}));
        BgraImage image;
        ReadDdsFile(path, image);
        if (LibraryResize(image.pixels, image.width, image.height, kEntryEdge) != ours) {
            state.SkipWithError("the library's resize gives other bytes");
            return;
        }
    }
    std::vector<uint8_t> fileBytes;
    BgraImage image;
    for (auto _ : state) {
        for (const std::string& path : paths) {
            ReadDdsFile(path, image, fileBytes);
            benchmark::DoNotOptimize(LibraryResize(image.pixels, image.width, image.height, kEntryEdge));
        }
    }
    ReportTextures(state, paths.size());
}
BENCHMARK(BM_LoadTextureLibraryResize)->Unit(benchmark::kMillisecond);

// The parts: reading the file, decoding DXT1, resampling, writing an entry.
void BM_PartRead(benchmark::State& state) {
    const std::vector<std::string> paths = TexturePaths();
    // One byte a pixel is twice what DXT1 needs for the full-size image, which leaves room for the
    // header and any smaller mip levels. The vector zeroes its memory here, so first-touch page
    // faults stay out of the loop.
    std::vector<uint8_t> bytes(kTextureEdge * kTextureEdge);
    for (auto _ : state) {
        for (const std::string& path : paths) {
            // Opening and closing the file are part of the measured cost. The read asks for more
            // bytes than the file has and stops at its end, which sets the stream's fail state; a
            // new stream each time starts clear of it.
            std::ifstream file(path, std::ios::binary);
            file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
            benchmark::DoNotOptimize(bytes.data());
        }
    }
    ReportTextures(state, paths.size());
}
BENCHMARK(BM_PartRead)->Unit(benchmark::kMicrosecond);

// Decoding alone: the file is read once before the loop, and the image is reused from pass to
// pass.
void BM_PartDecode(benchmark::State& state) {
    const std::vector<std::string> paths = TexturePaths();
    std::vector<uint8_t> bytes;
    {
        std::ifstream file(paths[0], std::ios::binary);
        // Stream-buffer iterators copy the raw bytes, with no whitespace skipped.
        bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    BgraImage image;
    for (auto _ : state) benchmark::DoNotOptimize(DecodeDds(bytes, image));
    ReportTextures(state, 1);
}
BENCHMARK(BM_PartDecode)->Unit(benchmark::kMicrosecond);

// Resampling alone, on pixels decoded before the loop: 1024 to 16 is a reduction by 64 in each
// direction. The output and workspace are kept between passes.
void BM_PartResample(benchmark::State& state) {
    BgraImage image;
    ReadDdsFile(TexturePaths()[0], image);
    ResampleWorkspace workspace;
    std::vector<uint8_t> out;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            ResampleLinearLight(image.pixels, image.width, image.height, kEntryEdge, kEntryEdge, out, workspace));
    }
    ReportTextures(state, 1);
}
BENCHMARK(BM_PartResample)->Unit(benchmark::kMicrosecond);

// Same source image and target edge as BM_PartResample, so the two times compare directly.
void BM_PartLibraryResample(benchmark::State& state) {
    BgraImage image;
    ReadDdsFile(TexturePaths()[0], image);
    for (auto _ : state) benchmark::DoNotOptimize(LibraryResize(image.pixels, image.width, image.height, kEntryEdge));
    ReportTextures(state, 1);
}
BENCHMARK(BM_PartLibraryResample)->Unit(benchmark::kMicrosecond);

// Each pass opens a writer, writes 2 * 4 = 8 entries (8192 bytes) and commits once, so the cost of
// opening and committing is spread over eight textures in the reported rate.
void BM_PartWrite(benchmark::State& state) {
    const std::string target = JoinPath(TextureFolder(), "write.raw");
    const std::vector<uint8_t> entry(4 * kEntryEdge * kEntryEdge, 7);
    for (auto _ : state) {
        ReplacingFileWriter writer;
        writer.Open(target, bench::EveryProcessor());
        for (int i = 0; i < 2 * kTiles; ++i) writer.Write(entry);
        benchmark::DoNotOptimize(writer.Commit());
    }
    ReportTextures(state, 2 * kTiles);
}
BENCHMARK(BM_PartWrite)->Unit(benchmark::kMicrosecond);

}  // namespace
