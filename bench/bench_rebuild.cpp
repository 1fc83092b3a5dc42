// The build mode on a generated 64-segment theater: the whole rebuild, its
// steps one by one, and the yardstick it is held to (loading and saving the
// six levels, and encoding as many far tiles as the build makes).
//
// Two tile-offset grids: the sample theater's own (few distinct far tiles),
// and one of random tile numbers (about a hundred thousand far tiles per
// time of day, as in a large real theater).
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/paired_threads.h"
#include "formats/byte_order.h"
#include "console/console_silence.h"
#include "core/file_system.h"
#include "core/mea_file.h"
#include "core/offset_import_export.h"
#include "core/theater_level.h"
#include "core/theater_palette.h"
#include "landsmith/dxt1_encoder.h"
#include "landsmith/far_tiles.h"
#include "landsmith/master_fartiles.h"
#include "landsmith/rebuild_terrain.h"
#include "tools/texture_generator.h"
#include "tools/theater_generator.h"

namespace {

namespace fs = std::filesystem;
using namespace kestrel;
using namespace kestrel::landsmith;

// Every grid size below follows from this: 64 * 64 = 4096 elevation posts a side in BM_LevelSteps,
// and 16 * 64 = 1024 tile offsets a side in RunFarTilePasses.
constexpr int kSegments = 64;

// The run as Landsmith makes it: its messages go to the console (silenced
// here), so that their making is timed as in the tool.
RunContext Shown(RunContext run) {
    static ConsoleReporter reporter;
    run.reporter = &reporter;
    return run;
}

// Kind is 'L' or 'O' and lod the level number, so 'L' and 2 give "Theater.L2" in the folder.
std::string LevelPath(const std::string& folder, char kind, int lod) {
    return JoinPath(folder, std::string("Theater.") + kind + std::to_string(lod));
}

// Writes a whole input file or ends the program, since a benchmark without its inputs has nothing
// to time. The calls short-circuit, so Commit runs only after a successful Open and Write.
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    ReplacingFileWriter writer;
    if (!writer.Open(path, {}) || !writer.Write(bytes) || !writer.Commit()) std::abort();
}

// The theater, its components and master files, made once.
struct Inputs {
    std::string root;
    std::string theater;
    RebuildRequest request;       // the sample grid
    std::string randomTileFile;   // the random grid
};

const Inputs& GetInputs() {
    static const Inputs inputs = [] {
        ConsoleSilence quiet;
        Inputs in;
        in.root = (fs::temp_directory_path() / "landsmith_bench_rebuild").string();
        fs::remove_all(in.root);
        in.theater = JoinPath(in.root, "theater");
        fs::create_directories(in.theater);
        if (GenerateSampleTheater(in.theater, {kSegments, 11}) != 0) std::abort();

        TheaterLClass level;
        level.lod = 0;
        level.lFilePath = LevelPath(in.theater, 'L', 0);
        level.oFilePath = LevelPath(in.theater, 'O', 0);
        if (level.Load(bench::EveryProcessor()) != 0) std::abort();
        std::vector<uint8_t> bytes(level.PostCount() * 2);
        for (size_t i = 0; i < level.PostCount(); ++i) StoreLE16(&bytes[2 * i], static_cast<uint16_t>(level.elevations[i]));
        in.request.elevationFile = JoinPath(in.root, "Theater.e0");
        WriteFile(in.request.elevationFile, bytes);

        level.lod = 2;
        level.lFilePath = LevelPath(in.theater, 'L', 2);
        level.oFilePath = LevelPath(in.theater, 'O', 2);
        if (level.Load(bench::EveryProcessor()) != 0) std::abort();
        bytes.assign(level.PostCount() * 4, 0);
        for (size_t i = 0; i < level.PostCount(); ++i) StoreLE32(&bytes[4 * i], static_cast<uint32_t>(level.tileOffsets[i]));
        in.request.tileOffsetFile = JoinPath(in.root, "Theater.t2");
        WriteFile(in.request.tileOffsetFile, bytes);
        std::mt19937 random(5);
        for (size_t i = 0; i < level.PostCount(); ++i) StoreLE32(&bytes[4 * i], random() % 16);
        in.randomTileFile = JoinPath(in.root, "random.t2");
        WriteFile(in.randomTileFile, bytes);

        TheaterPalette palette{};
        ReadTheaterPalette(JoinPath(in.theater, "Theater.map"), palette);
        ExportPaletteOffsetImage(level, palette, in.root);
        in.request.tgaFile = JoinPath(in.root, "TheaterL2.tga");

        const std::string textures = JoinPath(in.root, "textures");
        fs::create_directories(textures);
        SampleTextureOptions options;
        options.tilesPerSet = {16};
        options.textureSize = 64;
        GenerateSampleTextures(textures, options);
        in.request.dayMasterFile = JoinPath(in.root, "day.ft");
        in.request.nightMasterFile = JoinPath(in.root, "night.ft");
        BuildMasterFartiles(JoinPath(textures, "texture.bin"), textures, in.request.dayMasterFile,
                            in.request.nightMasterFile, 32, Shown(bench::EveryProcessor()));

        const std::string out = JoinPath(in.root, "out");
        fs::create_directories(JoinPath(out, "terrain"));
        fs::create_directories(JoinPath(out, "texture"));
        fs::copy_file(JoinPath(in.theater, "Theater.map"), JoinPath(out, "terrain/Theater.map"),
                      fs::copy_options::overwrite_existing);
        in.request.terrainFolder = out;
        return in;
    }();
    return inputs;
}

// Counts the tiles from the size of the file the last build left. A 32 x 32 DXT1 image has 8 * 8
// blocks of 8 bytes, or 512 bytes; a file of 124 + 3 * 512 = 1660 bytes gives 3, and a remainder
// below 512 is dropped.
int64_t FarTileCount(const Inputs& in) {
    return (GetFileSize(JoinPath(in.request.terrainFolder, "texture/Fartiles.dds")) - 124) / 512;
}

// arg 0: the sample grid, 1: the random grid.
RebuildRequest RequestFor(const benchmark::State& state) {
    // A copy, so that swapping the tile-offset file leaves the shared inputs as they are. The
    // elevations, image and master files are the same for both grids.
    RebuildRequest request = GetInputs().request;
    if (state.range(0) == 1) request.tileOffsetFile = GetInputs().randomTileFile;
    return request;
}

void BM_Rebuild(benchmark::State& state) {
    const RebuildRequest request = RequestFor(state);
    for (auto _ : state) {
        ConsoleSilence quiet;
        if (RebuildTerrain(request, Shown(bench::EveryProcessor())) != 0) state.SkipWithError("the rebuild failed");
    }
    state.counters["far_tiles"] = static_cast<double>(FarTileCount(GetInputs()));
}
BENCHMARK(BM_Rebuild)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// The random-grid rebuild with one worker beside every processor.
void BM_RebuildWorkers(benchmark::State& state) {
    const RebuildRequest request = RequestFor(state);
    ConsoleSilence quiet;
    bench::RunPairedThreads(
        state, [&](const RunContext& run) { benchmark::DoNotOptimize(RebuildTerrain(request, Shown(run))); },
        [] {});
}
BENCHMARK(BM_RebuildWorkers)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

// The yardstick: load and save each of the six levels.
void BM_LoadAndSaveSixLevels(benchmark::State& state) {
    const Inputs& in = GetInputs();
    const std::string out = JoinPath(in.root, "resaved");
    fs::create_directories(out);
    for (auto _ : state) {
        ConsoleSilence quiet;
        for (int lod = 0; lod < kLevelCount; ++lod) {
            TheaterLClass level;
            level.lod = lod;
            level.lFilePath = LevelPath(in.theater, 'L', lod);
            level.oFilePath = LevelPath(in.theater, 'O', lod);
            if (level.Load(bench::EveryProcessor()) != 0) state.SkipWithError("load failed");
            level.lFilePath = LevelPath(out, 'L', lod);
            level.oFilePath = LevelPath(out, 'O', lod);
            if (level.Save(bench::EveryProcessor()) != 0) state.SkipWithError("save failed");
        }
    }
}
BENCHMARK(BM_LoadAndSaveSixLevels)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// The yardstick: encoding the far tiles of a rebuild, day and night, from
// 32 x 32 images in batches as the build hands them over.
void EncodeFarTiles(benchmark::State& state, int64_t count) {
    // Room for one full batch of 256 RGBA images, 1,048,576 bytes. Each batch encodes the same
    // seeded noise again, so no time goes into making or reading pixels.
    std::vector<uint8_t> pixels(256 * 32 * 32 * 4);
    std::mt19937 random(3);
    for (uint8_t& byte : pixels) byte = static_cast<uint8_t>(random());
    std::vector<uint8_t> blocks;
    for (auto _ : state) {
        // Twice the count, for day and night. A count of 300 makes 600 images, encoded in batches
        // of 256, 256 and 88; a count of zero or below encodes nothing.
        for (int64_t done = 0; done < 2 * count; done += 256) {
            const auto batch = static_cast<int32_t>(std::min<int64_t>(256, 2 * count - done));
            // One image takes 32 * 32 * 4 = 4096 bytes, so a short last batch passes only the
            // front of the buffer.
            EncodeDxt1Tiles(blocks, 32, batch, std::span<const uint8_t>(pixels).first(static_cast<size_t>(batch) * 4096));
        }
    }
    state.counters["far_tiles"] = static_cast<double>(count);
}

// The steps of one rebuild, each timed on its own.
void BM_LevelSteps(benchmark::State& state) {
    const int lod = static_cast<int>(state.range(0));
    const Inputs& in = GetInputs();
    std::vector<int16_t> grid;
    {
        TheaterLClass level0;
        level0.lod = 0;
        level0.lFilePath = LevelPath(in.theater, 'L', 0);
        level0.oFilePath = LevelPath(in.theater, 'O', 0);
        ConsoleSilence quiet;
        level0.Load(bench::EveryProcessor());
        grid.assign(level0.elevations.begin(), level0.elevations.end());
    }
    const int32_t gridWidth = 64 * kSegments;
    const std::string out = JoinPath(in.root, "steps");
    fs::create_directories(out);
    double allocate = 0, breakout = 0, mea = 0, normals = 0, save = 0;
    const auto seconds = [](auto from) {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
    };
    for (auto _ : state) {
        ConsoleSilence quiet;
        TheaterLClass level;
        level.lod = lod;
        level.lFilePath = LevelPath(out, 'L', lod);
        level.oFilePath = LevelPath(out, 'O', lod);
        auto t = std::chrono::steady_clock::now();
        level.Allocate(gridWidth >> lod);
        allocate += seconds(t);
        t = std::chrono::steady_clock::now();
        level.ApplyElevation(grid, gridWidth, 1, bench::EveryProcessor());
        breakout += seconds(t);
        if (lod == 0) {
            t = std::chrono::steady_clock::now();
            GenerateMeaFile(level, kMeaBorderWide, JoinPath(out, "THEATER.MEA"), bench::EveryProcessor());
            mea += seconds(t);
        }
        t = std::chrono::steady_clock::now();
        level.ComputeNormals(52, bench::EveryProcessor());
        normals += seconds(t);
        t = std::chrono::steady_clock::now();
        level.Save(bench::EveryProcessor());
        save += seconds(t);
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["allocate_ms"] = 1000 * allocate / n;
    state.counters["breakout_ms"] = 1000 * breakout / n;
    state.counters["mea_ms"] = 1000 * mea / n;
    state.counters["normals_ms"] = 1000 * normals / n;
    state.counters["save_ms"] = 1000 * save / n;
}
BENCHMARK(BM_LevelSteps)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// The far-tile passes of levels 3 to 5 alone; returns the far-tile count.
int64_t RunFarTilePasses(const RebuildRequest& request) {
    const Inputs& in = GetInputs();
    std::vector<int32_t> grid;
    const int64_t size = GetFileSize(request.tileOffsetFile);
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    ReadFileRange(request.tileOffsetFile, 0, bytes);
    grid.resize(bytes.size() / 4);
    for (size_t i = 0; i < grid.size(); ++i) grid[i] = static_cast<int32_t>(LoadLE32(&bytes[4 * i]));
    const int32_t gridWidth = 16 * kSegments;

    ConsoleSilence quiet;
    FarTileBuilder builder({in.request.terrainFolder, request.dayMasterFile, request.nightMasterFile, 32, false},
                           Shown(bench::EveryProcessor()));
    if (builder.Begin() != 0) return -1;
    for (int lod = 3; lod <= 5; ++lod) {
        TheaterLClass level;
        level.lod = lod;
        level.Allocate((gridWidth >> lod) * 4);
        if (builder.RunPass(level, grid, gridWidth) != 0) return -1;
    }
    if (builder.Finish() != 0) return -1;
    DeleteIntermediateFiles(in.request.terrainFolder);
    return builder.FarTileCount();
}

void BM_FarTilePasses(benchmark::State& state) {
    const RebuildRequest request = RequestFor(state);
    int64_t count = 0;
    for (auto _ : state) {
        count = RunFarTilePasses(request);
        if (count < 0) state.SkipWithError("the far-tile passes failed");
    }
    state.counters["far_tiles"] = static_cast<double>(count);
}
BENCHMARK(BM_FarTilePasses)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_EncodeFarTilesOfTheBuild(benchmark::State& state) {
    // The count of the grid's far tiles, made once outside the timing.
    static int64_t counts[2] = {-1, -1};
    int64_t& count = counts[state.range(0)];
    // Kept for the life of the process, so a repeated call for the same grid skips the passes. A
    // failed run leaves -1, and the next call tries again.
    if (count < 0) count = RunFarTilePasses(RequestFor(state));
    EncodeFarTiles(state, count);
}
BENCHMARK(BM_EncodeFarTilesOfTheBuild)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace
