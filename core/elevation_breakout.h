// Elevation breakout: one level's elevations from the level-0
// elevation grid, each level post taking its own k x k square of grid posts
// (k = grid width / level width) by one of three methods.
//
// The arithmetic is fixed step for step, since results must match the
// simulator's own files bit for bit: the root mean square
// and the simple mean add the values of a run in order into a single-precision
// sum (each addition exact, then rounded to single precision), divide in
// single precision and round up.  The root mean square takes the sign of the
// run's exact sum, so that a sea floor stays below sea level: a run whose sum
// is below zero gives minus the same value (its magnitude rounded up), and
// every other run gives what the squares alone give.  The loop that drives a whole level
// (TheaterLClass::ApplyElevation, declared in core/theater_level.h) uses the
// same step functions as the run functions below, so every post equals what
// ElevationRms / ElevationMean / ElevationMax give for its run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kestrel {

// ElevationMethod: the tools accept 1, 2 and 3 and default to 1.  Any other
// value is treated as root mean square, as its report message says.
inline constexpr int16_t kElevationMethodRms = 1;
inline constexpr int16_t kElevationMethodMean = 2;
inline constexpr int16_t kElevationMethodMax = 3;

// The starting value of the maximum method: a run whose values all lie below
// it gives this value.
inline constexpr int kElevationMaxFloor = -32000;

// One step of each method's accumulation.  Exposed so that the level loop and
// the run functions share them.
inline float AddElevationSquare(float sum, int16_t value) {
    const int32_t square = static_cast<int32_t>(value) * static_cast<int32_t>(value);
    // sum is always a whole number below 2^41 and square below 2^31, so their
    // sum is exact in double precision; the one rounding is to single.
    return static_cast<float>(static_cast<double>(sum) + static_cast<double>(square));
}
inline float AddElevation(float sum, int16_t value) {
    return static_cast<float>(static_cast<double>(sum) + static_cast<double>(value));
}
// sumBelowZero: the run's exact (integer) sum is below zero.
int FinishElevationRms(float sumOfSquares, int count, bool sumBelowZero);
int FinishElevationMean(float sum, int count);

// Root mean square of the run: ceil(sqrt(sum of squares / n)) in single
// precision, negated when the run's exact sum is below zero (-10, -10, -10,
// -11 gives -11; -5, 5 gives 5).  0 for an empty run.
int ElevationRms(std::span<const int16_t> run);
// Simple mean of the run, rounded toward positive infinity.  0 for an empty
// run.
int ElevationMean(std::span<const int16_t> run);
// The largest value of the run, starting from kElevationMaxFloor.
int ElevationMax(std::span<const int16_t> run);
// The method's value of the run (anything but 2 and 3 is RMS).
int ElevationOfRun(std::span<const int16_t> run, int16_t method);

// The working memory of a level row's breakout: each post's running sum
// and the exact sum of its values (whose sign the root mean square takes).
struct BreakoutRowScratch {
    explicit BreakoutRowScratch(size_t width) : sums(width), totals(width) {}
    std::vector<float> sums;
    std::vector<int32_t> totals;
};

// The breakout of one level row: fills the width values of levelRow from
// grid rows k * levelRowIndex .. k * levelRowIndex + k - 1 (k = gridWidth /
// width, at least 1).  scratch must have been made for width posts; it is
// overwritten.  Values are stored as the low 16 bits of the method's
// integer result.
void BreakOutLevelRow(const int16_t* grid, int32_t gridWidth, int32_t width, int32_t levelRowIndex, int16_t method,
                      BreakoutRowScratch& scratch, int16_t* levelRow);

// The instruction sets the row loop can run on.  Each gives the same bits;
// BreakOutLevelRow takes the widest the processor has, so on one that has
// AVX2 the others never run unless asked for by name, as the tests do.
// (AVX2 runs squares of 2, 4 and multiples of 8 posts a side, and leaves
// the others to SSE2.)
enum class BreakoutInstructions { kAvx2, kSse2, kPlain };
// Whether this build and processor run them.
bool BreakoutInstructionsAvailable(BreakoutInstructions instructions);
// BreakOutLevelRow on those instructions, which must be available.
void BreakOutLevelRowWith(BreakoutInstructions instructions, const int16_t* grid, int32_t gridWidth, int32_t width,
                          int32_t levelRowIndex, int16_t method, BreakoutRowScratch& scratch, int16_t* levelRow);

// The percentage printed after level row i of a breakout of width w:
// ceil(100 i / (w - 1)) in single precision (100 when w is 1).
int BreakoutProgressPercent(int32_t row, int32_t width);

}  // namespace kestrel
