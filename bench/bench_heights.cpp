// Height work on level 0 of a real-sized theater (64 segments, 4096 x 4096
// posts): the breakout of the five coarser levels, the normals and the MEA
// cells.  Progress lines go into a capture so that the console does not take
// part in the timing.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "core/console.h"
#include "core/elevation_breakout.h"
#include "core/mea_file.h"
#include "core/terrain_normals.h"
#include "core/theater_level.h"
#include "tools/theater_generator.h"

namespace kestrel {
namespace {

constexpr int kSegments = 64;

// Level 0 of the sample theater, made once for every benchmark.
const TheaterLClass& SampleLevelZero() {
    static const std::unique_ptr<TheaterLClass> level = [] {
        auto made = std::make_unique<TheaterLClass>();
        ConsoleCapture quiet;
        FillSampleLevel(*made, {kSegments, 7}, 0);
        made->lod = 0;
        return made;
    }();
    return *level;
}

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
        ConsoleCapture quiet;
        for (auto& level : levels) level->ApplyElevation(grid, source.mapWidth, method);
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
        ConsoleCapture quiet;
        level.ComputeNormals(52);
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
        ConsoleCapture quiet;
        level.ComputeNormals(52);
        benchmark::DoNotOptimize(level.normalPhi.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(level.PostCount()));
}
BENCHMARK(BM_NormalsLevelZeroSteep)->Unit(benchmark::kMillisecond);

void BM_MeaLevelZero(benchmark::State& state) {
    const TheaterLClass& source = SampleLevelZero();
    TheaterLClass level;
    level.Allocate(source.mapWidth);
    level.lod = 0;
    std::copy(source.elevations.begin(), source.elevations.end(), level.elevations.begin());
    const int border = static_cast<int>(state.range(0));
    for (auto _ : state) {
        ConsoleCapture quiet;
        level.ComputeMea(border);
        benchmark::DoNotOptimize(level.meaCells.data());
    }
}
BENCHMARK(BM_MeaLevelZero)->Arg(kMeaBorderPlain)->Arg(kMeaBorderWide)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestrel

BENCHMARK_MAIN();
