#include "core/elevation_breakout.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "core/console.h"
#include "core/theater_level.h"

namespace kestrel {
namespace {

// The stored 16-bit elevation of an integer result: its low 16 bits.
int16_t LowBits(int value) { return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(value))); }

int CeilToInt(float value) { return static_cast<int>(std::ceil(value)); }

// The three methods as accumulation policies over a float accumulator.  The
// maximum keeps whole numbers in the float, which holds every 16-bit value
// exactly, so its comparisons are the signed 16-bit ones.
struct RmsPolicy {
    static float Start() { return 0.0f; }
    static float Add(float sum, int16_t value) { return AddElevationSquare(sum, value); }
    static int Finish(float sum, int count) { return FinishElevationRms(sum, count); }
};
struct MeanPolicy {
    static float Start() { return 0.0f; }
    static float Add(float sum, int16_t value) { return AddElevation(sum, value); }
    static int Finish(float sum, int count) { return FinishElevationMean(sum, count); }
};
struct MaxPolicy {
    static float Start() { return static_cast<float>(kElevationMaxFloor); }
    static float Add(float largest, int16_t value) {
        const float v = static_cast<float>(value);
        return v > largest ? v : largest;
    }
    static int Finish(float largest, int) { return static_cast<int>(largest); }
};

template <class Policy>
int RunOf(std::span<const int16_t> run) {
    float accumulator = Policy::Start();
    for (const int16_t value : run) accumulator = Policy::Add(accumulator, value);
    return Policy::Finish(accumulator, static_cast<int>(run.size()));
}

// For every level post j of the row, the additions come in the order of its
// run (grid rows upward, each row from its left column), but the loop runs
// across the posts innermost so that their independent sums overlap.
template <class Policy>
void BreakOutRow(const int16_t* grid, int32_t gridWidth, int32_t width, int32_t k, int32_t levelRowIndex,
                 float* accumulators, int16_t* levelRow) {
    std::fill(accumulators, accumulators + width, Policy::Start());
    const size_t firstRow = static_cast<size_t>(levelRowIndex) * static_cast<size_t>(k);
    for (int32_t r = 0; r < k; ++r) {
        const int16_t* gridRow = grid + (firstRow + static_cast<size_t>(r)) * static_cast<size_t>(gridWidth);
        for (int32_t c = 0; c < k; ++c) {
            const int16_t* column = gridRow + c;
            for (int32_t j = 0; j < width; ++j) {
                accumulators[j] = Policy::Add(accumulators[j], column[static_cast<size_t>(j) * static_cast<size_t>(k)]);
            }
        }
    }
    const int count = k * k;
    for (int32_t j = 0; j < width; ++j) levelRow[j] = LowBits(Policy::Finish(accumulators[j], count));
}

}  // namespace

int FinishElevationRms(float sumOfSquares, int count) {
    if (count <= 0) return 0;
    const float quotient = sumOfSquares / static_cast<float>(count);
    return CeilToInt(std::sqrt(quotient));
}

int FinishElevationMean(float sum, int count) {
    if (count <= 0) return 0;
    return CeilToInt(sum / static_cast<float>(count));
}

int ElevationRms(std::span<const int16_t> run) { return RunOf<RmsPolicy>(run); }
int ElevationMean(std::span<const int16_t> run) { return RunOf<MeanPolicy>(run); }
int ElevationMax(std::span<const int16_t> run) { return RunOf<MaxPolicy>(run); }

int ElevationOfRun(std::span<const int16_t> run, int16_t method) {
    switch (method) {
        case kElevationMethodMean: return ElevationMean(run);
        case kElevationMethodMax: return ElevationMax(run);
        default: return ElevationRms(run);
    }
}

void BreakOutLevelRow(const int16_t* grid, int32_t gridWidth, int32_t width, int32_t levelRowIndex, int16_t method,
                      float* scratch, int16_t* levelRow) {
    const int32_t k = std::max(gridWidth / width, 1);
    switch (method) {
        case kElevationMethodMean:
            BreakOutRow<MeanPolicy>(grid, gridWidth, width, k, levelRowIndex, scratch, levelRow);
            break;
        case kElevationMethodMax:
            BreakOutRow<MaxPolicy>(grid, gridWidth, width, k, levelRowIndex, scratch, levelRow);
            break;
        default:
            BreakOutRow<RmsPolicy>(grid, gridWidth, width, k, levelRowIndex, scratch, levelRow);
            break;
    }
}

int BreakoutProgressPercent(int32_t row, int32_t width) {
    if (width <= 1) return 100;
    return static_cast<int>(std::ceil(static_cast<float>(100 * row) / static_cast<float>(width - 1)));
}

// The grid must hold gridWidth^2 values and the level must be
// loaded or allocated.  A grid narrower than the level (k = 0), or one
// holding fewer values than its width says, leaves the elevations untouched;
// the tools never call it that way.  Does not change `modified`.
int TheaterLClass::ApplyElevation(std::span<const int16_t> grid, int32_t gridWidth, int16_t method) {
    const int32_t w = mapWidth;
    if (w <= 0 || gridWidth < w || elevations.size() < PostCount() ||
        grid.size() < static_cast<size_t>(gridWidth) * static_cast<size_t>(gridWidth)) {
        return 0;
    }
    const int32_t k = gridWidth / w;
    if (k == 1) {
        for (int32_t i = 0; i < w; ++i) {
            std::memcpy(elevations.data() + PostIndex(i, 0), grid.data() + static_cast<size_t>(i) * gridWidth,
                        static_cast<size_t>(w) * sizeof(int16_t));
        }
        PrintColored(kAttrDone, "Done\n");
        return 0;
    }

    std::vector<float> scratch;
    try {
        scratch.resize(static_cast<size_t>(w));
    } catch (const std::bad_alloc&) {
        return 0;  // a few kilobytes; cannot happen in practice
    }
    for (int32_t i = 0; i < w; ++i) {
        BreakOutLevelRow(grid.data(), gridWidth, w, i, method, scratch.data(), elevations.data() + PostIndex(i, 0));
        PrintColored(kAttrProgress, "%3d%%\r", BreakoutProgressPercent(i, w));
    }
    PrintColored(kAttrDone, "Done\n");
    return 0;
}

}  // namespace kestrel
