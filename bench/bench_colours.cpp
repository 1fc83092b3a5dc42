// Colours onto a palette and palettes from colours, on level-sized data:
//
// - mapping a 4096 x 4096 level of random colours (every colour a new
//   one, the worst case for the table) onto a random 256-entry palette,
//   held against a memcpy of the same buffer and against the brute-force
//   search of every entry for every pixel, in the same run;
// - counting the colours of an 8192 x 8192 image (gradients and noise, as
//   imagery has them) and making a 256-colour palette from them, held
//   against a memcpy of the image.
//
// Every figure is on every processor the process may use unless its name
// says one worker; the processor's model goes into the context.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cpuid.h>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/paired_threads.h"
#include "core/run_context.h"
#include "core/worker_pool.h"
#include "landport/colour_space.h"
#include "landport/palette_lookup.h"
#include "landport/palette_making.h"

namespace kestrel::landport {
namespace {

std::string ProcessorModel() {
    unsigned int words[12] = {};
    for (unsigned int leaf = 0; leaf < 3; ++leaf) {
        if (__get_cpuid(0x80000002u + leaf, &words[4 * leaf], &words[4 * leaf + 1], &words[4 * leaf + 2],
                        &words[4 * leaf + 3]) == 0) {
            return "unknown";
        }
    }
    char text[49] = {};
    std::memcpy(text, words, 48);
    std::string model(text);
    model.erase(0, model.find_first_not_of(' '));
    return model;
}

double Seconds(const std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

constexpr size_t kLevelSide = 4096;

const std::vector<uint32_t>& RandomLevel() {
    static const std::vector<uint32_t> level = [] {
        std::mt19937 random(4096);
        std::vector<uint32_t> colours(kLevelSide * kLevelSide);
        for (uint32_t& colour : colours) colour = random() & 0xFFFFFFu;
        return colours;
    }();
    return level;
}

std::vector<uint32_t> RandomPalette() {
    std::mt19937 random(256);
    std::vector<uint32_t> palette(256);
    for (uint32_t& colour : palette) colour = random() & 0xFFFFFFu;
    return palette;
}

void BM_MapRandomLevel(benchmark::State& state) {
    const RunContext& every = bench::EveryProcessor();
    WorkerPool onePool(1);
    const RunContext one{&onePool};
    const std::vector<uint32_t>& level = RandomLevel();
    const std::vector<uint32_t> palette = RandomPalette();
    std::vector<uint8_t> indices(level.size());
    std::vector<uint32_t> copy(level.size());

    // The brute-force search once, on every processor, for the ratio.
    std::vector<Lab> entries;
    for (const uint32_t colour : palette) entries.push_back(LabOf(colour));
    std::vector<uint8_t> searched(level.size());
    auto start = std::chrono::steady_clock::now();
    RunRowBands(
        every, static_cast<int32_t>(kLevelSide),
        [&](int32_t first, int32_t end) {
            for (size_t i = static_cast<size_t>(first) * kLevelSide; i < static_cast<size_t>(end) * kLevelSide; ++i) {
                searched[i] = NearestByBruteForce(LabOf(level[i]), entries);
            }
        },
        [](int32_t) {});
    const double bruteForce = Seconds(start);

    std::vector<double> build, map, mapOne, memcpyTimes;
    for (auto _ : state) {
        start = std::chrono::steady_clock::now();
        const PaletteLookup lookup = PaletteLookup::OfColours(palette, every);
        build.push_back(Seconds(start));
        start = std::chrono::steady_clock::now();
        lookup.Map(level, indices, every);
        map.push_back(Seconds(start));
        state.SetIterationTime(map.back());
        start = std::chrono::steady_clock::now();
        lookup.Map(level, indices, one);
        mapOne.push_back(Seconds(start));
        start = std::chrono::steady_clock::now();
        std::memcpy(copy.data(), level.data(), level.size() * sizeof level[0]);
        benchmark::DoNotOptimize(copy.data());
        memcpyTimes.push_back(Seconds(start));
        if (indices != searched) state.SkipWithError("the table and the brute-force search differ");
    }
    state.counters["build_ms"] = 1000.0 * Median(build);
    state.counters["map_ms"] = 1000.0 * Median(map);
    state.counters["map_one_worker_ms"] = 1000.0 * Median(mapOne);
    state.counters["memcpy_ms"] = 1000.0 * Median(memcpyTimes);
    state.counters["brute_force_ms"] = 1000.0 * bruteForce;
    state.counters["x_memcpy"] = Median(map) / Median(memcpyTimes);
    state.counters["x_memcpy_one_worker"] = Median(mapOne) / Median(memcpyTimes);
    state.counters["brute_force_over_map"] = bruteForce / Median(map);
    state.counters["workers"] = static_cast<double>(every.Workers());
    state.counters["shared_cells"] = static_cast<double>(PaletteLookup::OfColours(palette, every).SharedCells());
}
BENCHMARK(BM_MapRandomLevel)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

// An 8192 x 8192 image of smooth gradients with noise: about a million colours.
const std::vector<uint32_t>& ImageryLike() {
    static const std::vector<uint32_t> image = [] {
        constexpr int kSide = 8192;
        std::vector<uint32_t> pixels(static_cast<size_t>(kSide) * kSide);
        std::mt19937 random(8192);
        const auto channel = [](int v) { return static_cast<uint32_t>(std::clamp(v, 0, 255)); };
        for (int y = 0; y < kSide; ++y) {
            for (int x = 0; x < kSide; ++x) {
                const uint32_t noise = random();
                const int n0 = static_cast<int>(noise % 9) - 4, n1 = static_cast<int>(noise / 9 % 9) - 4;
                const int r = 50 + x * 150 / kSide + n0, g = 70 + y * 110 / kSide + n1, b = 30 + (x ^ y) % 64 + n0;
                pixels[static_cast<size_t>(y) * kSide + x] = channel(r) << 16 | channel(g) << 8 | channel(b);
            }
        }
        return pixels;
    }();
    return image;
}

void BM_MakePaletteFromImage(benchmark::State& state) {
    const RunContext& every = bench::EveryProcessor();
    const std::vector<uint32_t>& image = ImageryLike();
    std::vector<uint32_t> copy(image.size());
    std::vector<double> count, make, memcpyTimes;
    size_t colours = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        const ColourHistogram histogram = CountColours(image, every);
        count.push_back(Seconds(start));
        start = std::chrono::steady_clock::now();
        const std::vector<uint32_t> palette = MakePalette(histogram, {}, every);
        make.push_back(Seconds(start));
        benchmark::DoNotOptimize(palette.data());
        state.SetIterationTime(count.back() + make.back());
        start = std::chrono::steady_clock::now();
        std::memcpy(copy.data(), image.data(), image.size() * sizeof image[0]);
        benchmark::DoNotOptimize(copy.data());
        memcpyTimes.push_back(Seconds(start));
        colours = histogram.size();
    }
    state.counters["count_ms"] = 1000.0 * Median(count);
    state.counters["make_ms"] = 1000.0 * Median(make);
    state.counters["memcpy_ms"] = 1000.0 * Median(memcpyTimes);
    state.counters["x_memcpy_count"] = Median(count) / Median(memcpyTimes);
    state.counters["x_memcpy_make"] = Median(make) / Median(memcpyTimes);
    state.counters["colours"] = static_cast<double>(colours);
    state.counters["workers"] = static_cast<double>(every.Workers());
}
BENCHMARK(BM_MakePaletteFromImage)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

// The model of the processor, for the figures' context.
const bool kContext = [] {
    benchmark::AddCustomContext("processor", ProcessorModel());
    return true;
}();

}  // namespace
}  // namespace kestrel::landport
