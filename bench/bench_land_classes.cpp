// The land-class steps on a 4096 x 4096 grid (the size of a 64-segment
// theater's level 0, sixteen times its level-2 grid): the clean-up of small
// patches, the tile choice and the classes from elevations.  Each iteration
// also copies the grid once with memcpy; the ratio of the step to that copy
// (x_memcpy, the median over the iterations) says how far from linear in
// the posts a step is, on any machine.  The label names the processor.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "bench/bench_platform.h"
#include "formats/integer_mix.h"
#include "landport/class_cleanup.h"
#include "landport/elevation_classes.h"
#include "landport/tile_choice.h"

namespace kestrel {
namespace {

using landport::ClassGrid;

constexpr int32_t kWidth = 4096;

uint32_t Hash(uint32_t x, uint32_t y) { return MixBits(x * 0x8da6b343U ^ y * 0xd8163841U); }

// Land-cover-like codes: regions of 11 WorldCover codes on cells of 64
// posts whose borders wander, with one post in 20 speckled, so that the
// clean-up has many small patches to merge.
const ClassGrid& LandCover() {
    static const ClassGrid grid = [] {
        static constexpr int32_t kCodes[] = {10, 20, 30, 40, 50, 60, 70, 80, 90, 95, 100};
        ClassGrid made(kWidth, kWidth);
        for (int32_t y = 0; y < kWidth; ++y) {
            for (int32_t x = 0; x < kWidth; ++x) {
                const uint32_t wobble = Hash(static_cast<uint32_t>(x / 8), static_cast<uint32_t>(y / 8)) % 24;
                const auto cx = static_cast<uint32_t>((x + static_cast<int32_t>(wobble)) / 64);
                const auto cy = static_cast<uint32_t>((y + static_cast<int32_t>(wobble)) / 64);
                uint32_t pick = Hash(cx, cy) % 11;
                if (Hash(static_cast<uint32_t>(x), static_cast<uint32_t>(y) + 77777U) % 20 == 0) {
                    pick = Hash(static_cast<uint32_t>(x) + 5U, static_cast<uint32_t>(y)) % 11;
                }
                made.codes[made.IndexOf(x, y)] = kCodes[pick];
            }
        }
        return made;
    }();
    return grid;
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

double Median(std::vector<double> values) {
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2), values.end());
    return values[values.size() / 2];
}

// Times step() beside one memcpy of a grid of 32-bit posts.
template <class Step>
void AgainstMemcpy(benchmark::State& state, Step step) {
    const std::vector<int32_t>& source = LandCover().codes;
    std::vector<int32_t> copy(source.size());
    std::vector<double> ratios;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        step();
        const double stepSeconds = Seconds(std::chrono::steady_clock::now() - start);
        start = std::chrono::steady_clock::now();
        std::memcpy(copy.data(), source.data(), source.size() * sizeof(int32_t));
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
        const double copySeconds = Seconds(std::chrono::steady_clock::now() - start);
        state.SetIterationTime(stepSeconds);
        ratios.push_back(stepSeconds / copySeconds);
    }
    state.counters["x_memcpy"] = Median(ratios);
    state.SetLabel(bench::ProcessorModel());
}

void BM_RemoveSmallPatches(benchmark::State& state) {
    landport::CleanupOptions options;
    options.minArea = state.range(0);
    landport::CleanupResult result;
    AgainstMemcpy(state, [&] { result = landport::RemoveSmallPatches(LandCover(), options); });
    state.counters["passes"] = result.passes;
    state.counters["changed_posts"] = static_cast<double>(result.changedPosts);
}
BENCHMARK(BM_RemoveSmallPatches)->Arg(4)->Arg(16)->Arg(64)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_CountCodes(benchmark::State& state) {
    AgainstMemcpy(state, [&] { benchmark::DoNotOptimize(landport::CountCodes(LandCover().codes)); });
}
BENCHMARK(BM_CountCodes)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ChooseTiles(benchmark::State& state) {
    landport::ClassTable table;
    std::vector<int32_t> classOfPost(LandCover().codes.size());
    for (const int32_t code : {10, 20, 30, 40, 50, 60, 70, 80, 90, 95, 100}) {
        std::vector<int32_t> tiles;
        for (int32_t k = 0; k < 1 + code % 7; ++k) tiles.push_back(k);
        table.classes.push_back({std::to_string(code), code, "class", tiles, 0});
    }
    for (size_t i = 0; i < classOfPost.size(); ++i) classOfPost[i] = table.IndexOfValue(LandCover().codes[i]);
    const std::vector<int32_t> current(classOfPost.size(), 0);
    AgainstMemcpy(
        state, [&] { benchmark::DoNotOptimize(landport::ChooseTiles(classOfPost, kWidth, kWidth, table, current)); });
}
BENCHMARK(BM_ChooseTiles)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ClassifyElevations(benchmark::State& state) {
    std::vector<int16_t> feet(static_cast<size_t>(kWidth) * kWidth);
    for (int32_t y = 0; y < kWidth; ++y) {
        for (int32_t x = 0; x < kWidth; ++x) {
            const int32_t hill =
                static_cast<int32_t>(Hash(static_cast<uint32_t>(x / 32), static_cast<uint32_t>(y / 32)) % 12000);
            feet[static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)] =
                static_cast<int16_t>(x < 600 ? -100 : hill);
        }
    }
    AgainstMemcpy(state, [&] { benchmark::DoNotOptimize(landport::ClassifyElevations(feet, kWidth, kWidth, {}, {})); });
}
BENCHMARK(BM_ClassifyElevations)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestrel
