// Height work on a real-sized theater (64 segments, level 0 is 4096 x 4096
// posts), in two parts:
//
// - The commands e (all levels), n (all levels) and m run whole through
//   RunLandtweak on a generated theater, each beside its yardstick: loading
//   and saving the same levels (for m, loading level 0 and writing a file of
//   THEATER.MEA's size, since m saves no level).  Every iteration times the
//   command and, untimed, the yardstick on the same restored files, so the
//   two are measured in the same conditions and their ratio is a counter.
// - The computation alone on level 0's grid: the breakout of the five
//   coarser levels, the normals and the MEA cells.  bench/compare-heights-
//   with-gdal holds these against GDAL on the same grid, which this program
//   writes with --write-grid=PATH.
//
// Progress lines go into a capture so that the console takes no part in the
// timing.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/paired_threads.h"
#include "console/console_silence.h"
#include "core/elevation_breakout.h"
#include "core/file_system.h"
#include "core/mea_file.h"
#include "core/terrain_normals.h"
#include "core/theater_level.h"
#include "core/worker_pool.h"
#include "formats/byte_order.h"
#include "landtweak/landtweak_main.h"
#include "os/level_buffer.h"
#include "tools/theater_generator.h"

namespace kestrel {
namespace {

namespace fs = std::filesystem;

constexpr int kSegments = 64;
constexpr uint32_t kSeed = 7;

// Level 0 of the sample theater, made once for every benchmark.  The
// generated theater below has the same level 0 (same segments and seed).
const TheaterLClass& SampleLevelZero() {
    static const std::unique_ptr<TheaterLClass> level = [] {
        auto made = std::make_unique<TheaterLClass>();
        ConsoleSilence quiet;
        FillSampleLevel(*made, {kSegments, kSeed}, 0);
        made->lod = 0;
        return made;
    }();
    return *level;
}

// Level 0's elevations as a raw little-endian int16 file, row 0 first: the
// ELV_FILE of command e and the grid GDAL is given.
std::vector<uint8_t> LevelZeroGridBytes() {
    const TheaterLClass& level = SampleLevelZero();
    std::vector<uint8_t> bytes(level.PostCount() * 2);
    for (size_t i = 0; i < level.PostCount(); ++i) StoreLE16(&bytes[2 * i], static_cast<uint16_t>(level.elevations[i]));
    return bytes;
}

void WriteWholeFile(const std::string& path, std::span<const uint8_t> bytes) {
    ReplacingFileWriter writer;
    if (!writer.Open(path, {}) || !writer.Write(bytes) || !writer.Commit()) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

std::string LevelFile(const std::string& folder, char kind, int lod) {
    return JoinPath(folder, std::string("Theater.") + kind + std::to_string(lod));
}

// The generated theater, kept pristine, and the folder the commands work in.
// Generation takes tens of seconds, so it is done once per process.
struct CommandTheater {
    std::string root;
    std::string pristine;
    std::string work;
    std::string elevationFile;
};

bool g_theaterMade = false;

const CommandTheater& GetCommandTheater() {
    static const CommandTheater theater = [] {
        CommandTheater t;
        t.root = (fs::temp_directory_path() / ("kestrel_bench_heights_" + std::to_string(::getpid()))).string();
        t.pristine = JoinPath(t.root, "pristine");
        t.work = JoinPath(t.root, "terrain");
        t.elevationFile = JoinPath(t.root, "Theater.e0");
        fs::remove_all(t.root);
        fs::create_directories(t.pristine);
        fs::create_directories(t.work);
        ConsoleSilence quiet;
        if (GenerateSampleTheater(t.pristine, {kSegments, kSeed}) != 0) {
            std::fprintf(stderr, "cannot generate the sample theater in %s\n", t.pristine.c_str());
            std::exit(1);
        }
        WriteWholeFile(t.elevationFile, LevelZeroGridBytes());
        g_theaterMade = true;
        return t;
    }();
    return theater;
}

// Puts the pristine level files back (the commands and the yardstick replace
// them), drops THEATER.MEA, and writes everything back to disk so that no
// writeback of the previous iteration overlaps the next timed part.
void RestoreTheater(const CommandTheater& t) {
    for (const auto& entry : fs::directory_iterator(t.pristine)) {
        fs::copy_file(entry.path(), fs::path(t.work) / entry.path().filename(), fs::copy_options::overwrite_existing);
    }
    std::error_code ignored;
    fs::remove(fs::path(t.work) / "THEATER.MEA", ignored);
    ::sync();
}

void RemoveCommandTheater() {
    if (!g_theaterMade) return;
    std::error_code ignored;
    fs::remove_all(GetCommandTheater().root, ignored);
}

// The yardsticks, run without printing.
void LoadAndSaveLevels(const std::string& folder, int firstLod, int lastLod) {
    ConsoleSilence quiet;
    for (int lod = firstLod; lod <= lastLod; ++lod) {
        TheaterLClass level;
        level.lod = lod;
        level.lFilePath = LevelFile(folder, 'L', lod);
        level.oFilePath = LevelFile(folder, 'O', lod);
        if (level.Load(bench::EveryProcessor()) != 0 || level.Save(bench::EveryProcessor()) != 0) std::abort();
        benchmark::DoNotOptimize(level.elevations.data());
    }
}

void LoadLevelZeroWriteMeaSizedFile(const std::string& folder) {
    ConsoleSilence quiet;
    TheaterLClass level;
    level.lod = 0;
    level.lFilePath = LevelFile(folder, 'L', 0);
    level.oFilePath = LevelFile(folder, 'O', 0);
    if (level.Load(bench::EveryProcessor()) != 0) std::abort();
    const int32_t cells = MeaCellsPerSide(level.mapWidth);
    const std::vector<int16_t> zeros(static_cast<size_t>(cells) * static_cast<size_t>(cells), 0);
    if (WriteMeaFile(JoinPath(folder, "THEATER.MEA"), zeros) != 0) std::abort();
    benchmark::DoNotOptimize(level.elevations.data());
}

enum class HeightCommand { kElevation, kNormals, kMea };

std::vector<std::string> CommandArguments(HeightCommand command, const CommandTheater& t) {
    switch (command) {
        case HeightCommand::kElevation: return {"-e", "+" + t.elevationFile, "%" + t.work};
        case HeightCommand::kNormals: return {"-n", "%" + t.work};
        case HeightCommand::kMea: return {"-m", "%" + t.work};
    }
    return {};
}

void RunYardstick(HeightCommand command, const CommandTheater& t) {
    if (command == HeightCommand::kMea) {
        LoadLevelZeroWriteMeaSizedFile(t.work);
    } else {
        LoadAndSaveLevels(t.work, 0, kLevelCount - 1);
    }
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Processor time of this process (user and system), which other programs on
// a shared machine disturb less than the wall clock.
double ProcessorSeconds() {
    timespec now {};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

double Median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    const size_t middle = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(middle), values.end());
    return values[middle];
}

// The timed part is the whole command; the restores and the yardstick (timed
// by hand) run while the benchmark's clock is paused.  The yardstick runs
// before the command in even iterations and after it in odd ones, so that
// neither always meets the memory and page cache the other left behind.
//
// On these virtual machines the first touch of fresh memory costs anything
// from 0.25 to 1 GB/s from one moment to the next, and loading level 0
// touches 151 MB, so single times swing by half.  The ratio reported is
// therefore the median of each iteration's command / yardstick pair, in wall
// time (x_yardstick) and in processor time (x_yardstick_cpu).
void RunCommandBenchmark(benchmark::State& state, HeightCommand command) {
    const CommandTheater& t = GetCommandTheater();
    const std::vector<std::string> arguments = CommandArguments(command, t);
    std::vector<double> wallRatios;
    std::vector<double> processorRatios;
    double yardstickTotal = 0.0;
    double yardstickWall = 0.0;
    double yardstickProcessor = 0.0;
    const auto timeYardstick = [&] {
        RestoreTheater(t);
        const double processorStart = ProcessorSeconds();
        const auto start = std::chrono::steady_clock::now();
        RunYardstick(command, t);
        yardstickWall = Seconds(std::chrono::steady_clock::now() - start);
        yardstickProcessor = ProcessorSeconds() - processorStart;
        yardstickTotal += yardstickWall;
    };
    int64_t iteration = 0;
    for (auto _ : state) {
        const bool yardstickFirst = iteration++ % 2 == 0;
        state.PauseTiming();
        if (yardstickFirst) timeYardstick();
        RestoreTheater(t);
        state.ResumeTiming();

        const double processorStart = ProcessorSeconds();
        const auto commandStart = std::chrono::steady_clock::now();
        int status = 0;
        {
            ConsoleSilence quiet;
            status = landtweak::RunLandtweak(arguments);
        }
        const double commandWall = Seconds(std::chrono::steady_clock::now() - commandStart);
        const double commandProcessor = ProcessorSeconds() - processorStart;

        state.PauseTiming();
        if (!yardstickFirst) timeYardstick();
        state.ResumeTiming();
        if (status != 0) {
            state.SkipWithError("the command failed");
            break;
        }
        wallRatios.push_back(commandWall / yardstickWall);
        processorRatios.push_back(commandProcessor / yardstickProcessor);
    }
    if (!wallRatios.empty()) {
        state.counters["yardstick_ms"] = 1000.0 * yardstickTotal / static_cast<double>(wallRatios.size());
        state.counters["x_yardstick"] = Median(wallRatios);
        state.counters["x_yardstick_cpu"] = Median(processorRatios);
    }
}

void BM_CommandElevationAllLevels(benchmark::State& state) { RunCommandBenchmark(state, HeightCommand::kElevation); }
void BM_CommandNormalsAllLevels(benchmark::State& state) { RunCommandBenchmark(state, HeightCommand::kNormals); }
void BM_CommandMea(benchmark::State& state) { RunCommandBenchmark(state, HeightCommand::kMea); }

// Commands e and n over all levels with one worker beside every processor.
void RunCommandWorkers(benchmark::State& state, HeightCommand command) {
    const CommandTheater& t = GetCommandTheater();
    ConsoleSilence quiet;
    bench::RunPairedThreads(
        state, [&](const RunContext&) { benchmark::DoNotOptimize(landtweak::RunLandtweak(CommandArguments(command, t))); },
        [&] { RestoreTheater(t); });
}
void BM_CommandElevationAllLevelsWorkers(benchmark::State& state) {
    RunCommandWorkers(state, HeightCommand::kElevation);
}
void BM_CommandNormalsAllLevelsWorkers(benchmark::State& state) { RunCommandWorkers(state, HeightCommand::kNormals); }
BENCHMARK(BM_CommandElevationAllLevelsWorkers)->Unit(benchmark::kMillisecond)->Iterations(7)->UseManualTime();
BENCHMARK(BM_CommandNormalsAllLevelsWorkers)->Unit(benchmark::kMillisecond)->Iterations(7)->UseManualTime();

// The floor of the two above: touching the fresh memory of every level's
// arrays (9 bytes a post, levels 0 to 5) for the first time, by row bands on
// the shared pool as a Load does.  The kernel zeroes each fresh page on that
// first touch; how well this scales with workers bounds what loading levels
// can gain from them on a given machine.
void BM_FirstTouchAllLevelsWorkers(benchmark::State& state) {
    bench::RunPairedThreads(
        state,
        [](const RunContext& run) {
            for (int lod = 0; lod < kLevelCount; ++lod) {
                const int32_t width = SampleLevelWidth(kSegments, lod);
                const size_t rowBytes = static_cast<size_t>(width) * 9;
                LevelArray<uint8_t> memory;
                memory.resize(rowBytes * static_cast<size_t>(width));
                RunRowBands(
                    run, width,
                    [&](int32_t first, int32_t end) {
                        for (size_t at = static_cast<size_t>(first) * rowBytes; at < static_cast<size_t>(end) * rowBytes;
                             at += 4096) {
                            memory[at] = 1;
                        }
                    },
                    [](int32_t) {});
                benchmark::DoNotOptimize(memory.data());
            }
        },
        [] {});
}
BENCHMARK(BM_FirstTouchAllLevelsWorkers)->Unit(benchmark::kMillisecond)->Iterations(15)->UseManualTime();

// The yardsticks on their own as well, for their rows in the table.
void RunYardstickBenchmark(benchmark::State& state, HeightCommand command) {
    const CommandTheater& t = GetCommandTheater();
    for (auto _ : state) {
        state.PauseTiming();
        RestoreTheater(t);
        state.ResumeTiming();
        RunYardstick(command, t);
    }
}
void BM_YardstickLoadSaveAllLevels(benchmark::State& state) { RunYardstickBenchmark(state, HeightCommand::kNormals); }
void BM_YardstickLoadLevelZeroWriteMea(benchmark::State& state) { RunYardstickBenchmark(state, HeightCommand::kMea); }

// One iteration of e or n takes about a second, of m a fifth of one.
BENCHMARK(BM_YardstickLoadSaveAllLevels)->Iterations(8)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CommandElevationAllLevels)->Iterations(8)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CommandNormalsAllLevels)->Iterations(8)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_YardstickLoadLevelZeroWriteMea)->Iterations(20)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CommandMea)->Iterations(20)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_BreakoutFiveLevels(benchmark::State& state) {
    const auto method = static_cast<int16_t>(state.range(0));
    const TheaterLClass& source = SampleLevelZero();
    const std::vector<int16_t> grid(source.elevations.begin(), source.elevations.end());
    std::vector<std::unique_ptr<TheaterLClass>> levels;
    for (int lod = 1; lod < kLevelCount; ++lod) {
        levels.push_back(std::make_unique<TheaterLClass>());
        levels.back()->Allocate(SampleLevelWidth(kSegments, lod));
        levels.back()->lod = lod;
    }
    for (auto _ : state) {
        ConsoleSilence quiet;
        for (auto& level : levels) level->ApplyElevation(grid, source.mapWidth, method, bench::EveryProcessor());
        benchmark::DoNotOptimize(levels.back()->elevations.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(grid.size()) * (kLevelCount - 1));
}
BENCHMARK(BM_BreakoutFiveLevels)
    ->Arg(kElevationMethodRms)
    ->Arg(kElevationMethodMean)
    ->Arg(kElevationMethodMax)
    ->Unit(benchmark::kMillisecond);

void BM_NormalsLevelZero(benchmark::State& state) {
    const TheaterLClass& source = SampleLevelZero();
    TheaterLClass level;
    level.Allocate(source.mapWidth);
    level.lod = 0;
    std::copy(source.elevations.begin(), source.elevations.end(), level.elevations.begin());
    for (auto _ : state) {
        ConsoleSilence quiet;
        level.ComputeNormals(52, bench::EveryProcessor());
        benchmark::DoNotOptimize(level.normalPhi.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(level.PostCount()));
}
BENCHMARK(BM_NormalsLevelZero)->Unit(benchmark::kMillisecond);

// Every post outside the lookup table: the cost of acos and atan2 alone.
void BM_NormalsLevelZeroSteep(benchmark::State& state) {
    const TheaterLClass& source = SampleLevelZero();
    TheaterLClass level;
    level.Allocate(source.mapWidth);
    level.lod = 0;
    for (int r = 0; r < level.mapWidth; ++r) {
        for (int c = 0; c < level.mapWidth; ++c) {
            level.elevations[level.PostIndex(r, c)] = static_cast<int16_t>(((r * 211) ^ (c * 379)) & 0x3fff);
        }
    }
    for (auto _ : state) {
        ConsoleSilence quiet;
        level.ComputeNormals(52, bench::EveryProcessor());
        benchmark::DoNotOptimize(level.normalPhi.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(level.PostCount()));
}
BENCHMARK(BM_NormalsLevelZeroSteep)->Unit(benchmark::kMillisecond);

// A believable mountain range over level 0 (posts 820 ft apart): ridges of
// two scales and rough ground, faces up to about 40 degrees, the highest
// peaks near 13,000 ft; the share of posts outside the lookup table is
// reported as steep_share.
void BM_NormalsLevelZeroMountains(benchmark::State& state) {
    TheaterLClass level;
    level.Allocate(SampleLevelWidth(kSegments, 0));
    level.lod = 0;
    const auto ridge = [](double x, double y) { return 1.0 - std::abs(std::sin(x + 0.6 * std::sin(0.7 * y))); };
    for (int r = 0; r < level.mapWidth; ++r) {
        for (int c = 0; c < level.mapWidth; ++c) {
            const uint32_t hash = static_cast<uint32_t>(r * 73856093) ^ static_cast<uint32_t>(c * 19349663);
            const double rough = static_cast<double>(hash % 1000) / 1000.0 - 0.5;
            const double height = 5500.0 + 4500.0 * ridge(c / 160.0, r / 190.0) +
                                  2200.0 * ridge(c / 37.0 + 1.3, r / 45.0) * ridge(r / 53.0, c / 61.0) + 250.0 * rough;
            level.elevations[level.PostIndex(r, c)] = static_cast<int16_t>(std::lround(std::min(height, 32767.0)));
        }
    }
    for (auto _ : state) {
        level.ComputeNormals(52, bench::EveryProcessor());
        benchmark::DoNotOptimize(level.normalPhi.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(level.PostCount()));
    // Posts whose slopes the table does not hold: the same test the
    // normals make, counted once.
    int64_t steep = 0;
    for (int r = 1; r + 1 < level.mapWidth; ++r) {
        for (int c = 1; c + 1 < level.mapWidth; ++c) {
            const int a = level.elevations[level.PostIndex(r + 1, c)] - level.elevations[level.PostIndex(r - 1, c)];
            const int b = level.elevations[level.PostIndex(r, c - 1)] - level.elevations[level.PostIndex(r, c + 1)];
            steep += std::abs(a) > NormalTable::kRange || std::abs(b) > NormalTable::kRange;
        }
    }
    state.counters["steep_share"] = static_cast<double>(steep) / static_cast<double>(level.PostCount());
}
BENCHMARK(BM_NormalsLevelZeroMountains)->Unit(benchmark::kMillisecond);

void BM_MeaLevelZero(benchmark::State& state) {
    const TheaterLClass& source = SampleLevelZero();
    TheaterLClass level;
    level.Allocate(source.mapWidth);
    level.lod = 0;
    std::copy(source.elevations.begin(), source.elevations.end(), level.elevations.begin());
    const int border = static_cast<int>(state.range(0));
    for (auto _ : state) {
        ConsoleSilence quiet;
        level.ComputeMea(border);
        benchmark::DoNotOptimize(level.meaCells.data());
    }
}
BENCHMARK(BM_MeaLevelZero)->Arg(kMeaBorderPlain)->Arg(kMeaBorderWide)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestrel

// --write-grid=PATH writes the level-0 grid the computation benchmarks use
// (raw little-endian int16, 4096 x 4096, row 0 first) and exits, so that
// other tools can be run on the same data.
int main(int argc, char** argv) {
    constexpr const char kWriteGrid[] = "--write-grid=";
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], kWriteGrid, sizeof kWriteGrid - 1) == 0) {
            const std::vector<uint8_t> bytes = kestrel::LevelZeroGridBytes();
            kestrel::WriteWholeFile(argv[i] + sizeof kWriteGrid - 1, bytes);
            std::printf("%d\n", kestrel::SampleLevelZero().mapWidth);
            return 0;
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    kestrel::RemoveCommandTheater();
    return 0;
}
