#include "core/elevation_breakout.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "console/console.h"
#include "core/theater_level.h"
#include "support/console_capture.h"

namespace kestrel {
namespace {

// Runs whose single-precision results were worked out independently, with
// every addition rounded to single precision.
std::vector<int16_t> SixteenNearTwentyFourThousand() {
    // The plain sum is 386231, so the exact mean is 24139.4375, which rounds up to 24140.
    return {23984, 23886, 23852, 24114, 24219, 24109, 24232, 23988,
            24343, 24132, 24325, 23951, 24120, 24275, 24298, 24403};
}
// 1024 values whose running sum passes 2^24, where single precision drops
// low bits: the order of the additions decides the last digit.
std::vector<int16_t> HighRun(int base, int multiplier, int spread) {
    std::vector<int16_t> run(1024);
    // The remainder scatters the values over base to base + spread - 1; 30000 with 2768 ends at
    // 32767, the top of int16_t. The largest product used, 1023 * 48 * 7919 = 388854576, still
    // fits an int.
    for (int i = 0; i < 1024; ++i) run[i] = static_cast<int16_t>(base + (i * multiplier * 7919) % spread);
    return run;
}

struct RunCase {
    const char* name;
    std::vector<int16_t> run;
    // An int, because the RMS of a run of -32768 is 32768, one more than int16_t holds.
    int rms;
    int mean;
    // The maximum has a floor: a run of -32768 alone is expected to give -32000.
    int max;
};

TEST(ElevationRun, MethodsGiveTheDocumentedValues) {
    const std::vector<RunCase> cases = {
        {"one to four", {1, 2, 3, 4}, 3, 3, 4},
        {"zeros", {0, 0, 0, 0}, 0, 0, 0},
        // A run whose exact sum is below zero takes the sign, its magnitude
        // rounded up: -sqrt(105.25) gives -11.
        {"negative, mean rounds up", {-10, -10, -10, -11}, -11, -10, -10},
        {"negative half", {-2, -3}, -3, -2, -2},
        {"all -100", {-100, -100, -100, -100}, -100, -100, -100},
        {"sea floor", {-4711, -4711, -4711, -4711}, -4711, -4711, -4711},
        {"all lowest", {-32768, -32768, -32768, -32768}, -32768, -32768, -32000},
        {"all highest", {32767, 32767}, 32767, 32767, 32767},
        {"single value", {-5}, -5, -5, -5},
        // Only the sign of the exact sum counts, not that of the values.
        {"mixed, sum zero", {-5, 5}, 5, 0, 5},
        {"mixed, sum below zero", {-20, 10, 5, 4}, -12, 0, 10},
        {"mixed, sum above zero", {20, -10, -5, -4}, 12, 1, 20},
        // Exact arithmetic gives 24141; rounding each sum to single gives 24140.
        {"sum of squares rounded at every step", SixteenNearTwentyFourThousand(), 24140, 24140, 24403},
    };
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ElevationRms(c.run), c.rms);
        EXPECT_EQ(ElevationMean(c.run), c.mean);
        EXPECT_EQ(ElevationMax(c.run), c.max);
        EXPECT_EQ(ElevationOfRun(c.run, kElevationMethodRms), c.rms);
        EXPECT_EQ(ElevationOfRun(c.run, kElevationMethodMean), c.mean);
        EXPECT_EQ(ElevationOfRun(c.run, kElevationMethodMax), c.max);
        EXPECT_EQ(ElevationOfRun(c.run, 7), c.rms) << "unknown methods are RMS";
    }
}

TEST(ElevationRun, SingleRoundingOfEachExactSum) {
    // Rounding the square to single precision before adding it gives 24141
    // here; the sum must be formed exactly and rounded once.
    float sum = 0.0f;
    for (const int16_t v : SixteenNearTwentyFourThousand()) sum = AddElevationSquare(sum, v);
    EXPECT_EQ(FinishElevationRms(sum, 16, false), 24140);
    EXPECT_EQ(FinishElevationRms(sum, 16, true), -24140);
}

TEST(ElevationRun, LongRunsKeepTheirAdditionOrder) {
    const std::vector<int16_t> run = HighRun(30000, 3, 2768);  // exact mean rounds up to 31392
    EXPECT_EQ(ElevationMean(run), 31391);
    // The same values backwards. Between 2^24 and 2^25 a float holds only even integers, so odd
    // partial sums are rounded; which ones are odd depends on the order, and that decides between
    // 31391 and 31392.
    const std::vector<int16_t> reversed(run.rbegin(), run.rend());
    EXPECT_EQ(ElevationMean(reversed), 31392);

    std::vector<int16_t> negative(run.size());
    const std::vector<int16_t> low = HighRun(0, 3, 2768);
    // Mirrors the run above below zero; low ends at 2767, so the lowest value is -32767 and fits.
    for (size_t i = 0; i < low.size(); ++i) negative[i] = static_cast<int16_t>(-30000 - low[i]);
    EXPECT_EQ(ElevationMean(negative), -31390);  // exact: -31391

    EXPECT_EQ(ElevationRms(HighRun(20000, 48, 12768)), 26616);  // exact: 26615
}

TEST(ElevationRun, EmptyRunGivesZero) {
    EXPECT_EQ(ElevationRms({}), 0);
    EXPECT_EQ(ElevationMean({}), 0);
    // With no value to raise it, the maximum stays at its floor instead of becoming 0 like the
    // other two.
    EXPECT_EQ(ElevationMax({}), kElevationMaxFloor);
}

// A grid with a value pattern that mixes signs and magnitudes.
std::vector<int16_t> PatternGrid(int32_t width) {
    std::vector<int16_t> grid(static_cast<size_t>(width) * width);
    // The fixed seed makes the grid the same on each run, so a failing post can be reproduced. The
    // unsigned arithmetic wraps by definition.
    uint32_t state = 12345;
    for (auto& v : grid) {
        state = state * 1664525u + 1013904223u;
        // The upper 16 bits, 0 to 65535, shifted down to cover the whole range of int16_t.
        v = static_cast<int16_t>(static_cast<int32_t>(state >> 16) - 32768);
    }
    return grid;
}

void AllocateLevel(TheaterLClass& level, int32_t width, int lod) {
    // ASSERT_EQ needs a function returning void, and a failure leaves this helper, not the test
    // that called it.
    ASSERT_EQ(level.Allocate(width), 0);
    level.lod = lod;
}

TEST(ApplyElevation, EveryPostTakesItsOwnSquare) {
    const int32_t gridWidth = 64;
    const std::vector<int16_t> grid = PatternGrid(gridWidth);
    for (const int16_t method : {kElevationMethodRms, kElevationMethodMean, kElevationMethodMax}) {
        for (const int32_t width : {32, 16, 8, 2}) {
            SCOPED_TRACE("method " + std::to_string(method) + " width " + std::to_string(width));
            TheaterLClass level;
            AllocateLevel(level, width, 1);
            ASSERT_EQ(level.ApplyElevation(grid, gridWidth, method), 0);
            // The side of the square under one post. At width 8, k is 8, so post (1, 2) takes grid
            // rows 8 to 15 and columns 16 to 23.
            const int32_t k = gridWidth / width;
            for (int32_t i = 0; i < width; ++i) {
                for (int32_t j = 0; j < width; ++j) {
                    std::vector<int16_t> run;
                    for (int32_t r = 0; r < k; ++r) {
                        for (int32_t c = 0; c < k; ++c) run.push_back(grid[(i * k + r) * gridWidth + j * k + c]);
                    }
                    // Keeps the low 16 bits, as the level does: an RMS of 32768 is expected as
                    // -32768.
                    const auto expected = static_cast<int16_t>(static_cast<uint16_t>(ElevationOfRun(run, method)));
                    ASSERT_EQ(level.elevations[level.PostIndex(i, j)], expected) << "post " << i << "," << j;
                }
            }
        }
    }
}

// The level loop works on several posts at a time; every post must still
// get exactly what its own run gives, for every square size, for level
// widths that are and are not multiples of the vector width, and for high
// values whose running sums pass 2^24 (where the order of additions shows).
TEST(ApplyElevation, WholeLevelsEqualTheirRunsPostByPost) {
    struct GridCase {
        const char* name;
        int32_t gridWidth;
        std::vector<int32_t> widths;
        bool high;
    };
    const GridCase cases[] = {
        {"full range, 512", 512, {256, 128, 64, 32, 16}, false},
        {"high values, 512", 512, {256, 128, 64, 32, 16}, true},
        {"widths off the vector size", 96, {48, 24, 12, 6, 3}, false},
    };
    for (const GridCase& test : cases) {
        std::vector<int16_t> grid = PatternGrid(test.gridWidth);
        if (test.high) {
            // The cast to uint16_t keeps the remainder from going negative: -1 becomes 65535,
            // leaves 1871 and gives 31871.
            for (auto& v : grid) v = static_cast<int16_t>(30000 + (static_cast<uint16_t>(v) % 2768));
        }
        for (const int16_t method : {kElevationMethodRms, kElevationMethodMean, kElevationMethodMax}) {
            for (const int32_t width : test.widths) {
                SCOPED_TRACE(std::string(test.name) + ", method " + std::to_string(method) + ", width " +
                             std::to_string(width));
                TheaterLClass level;
                AllocateLevel(level, width, 1);
                ASSERT_EQ(level.ApplyElevation(grid, test.gridWidth, method), 0);
                // In the high case, width 16 makes k 32 and a run of 1024 values, enough for a
                // plain sum to pass 2^24; at k 16 the 256 values reach 8.4 million at most.
                const int32_t k = test.gridWidth / width;
                std::vector<int16_t> run(static_cast<size_t>(k) * k);
                for (int32_t i = 0; i < width; ++i) {
                    for (int32_t j = 0; j < width; ++j) {
                        // run is reused, and n restarts at 0 so that each post overwrites all k *
                        // k values.
                        size_t n = 0;
                        for (int32_t r = 0; r < k; ++r) {
                            for (int32_t c = 0; c < k; ++c) run[n++] = grid[(i * k + r) * test.gridWidth + j * k + c];
                        }
                        const auto expected = static_cast<int16_t>(static_cast<uint16_t>(ElevationOfRun(run, method)));
                        ASSERT_EQ(level.elevations[level.PostIndex(i, j)], expected) << "post " << i << "," << j;
                    }
                }
            }
        }
    }
}

TEST(ApplyElevation, LevelLoopKeepsTheRunOrder) {
    // Level post (0, 0) of a 2-wide level over a 64-wide grid takes 32 x 32
    // grid posts, row by row: the long run above, whose mean depends on the
    // order of its additions.
    const std::vector<int16_t> run = HighRun(30000, 3, 2768);
    std::vector<int16_t> grid(64 * 64, 0);
    for (int r = 0; r < 32; ++r) {
        // Lays the run out so that reading the square row by row gives back its original order.
        for (int c = 0; c < 32; ++c) grid[r * 64 + c] = run[r * 32 + c];
    }
    TheaterLClass level;
    AllocateLevel(level, 2, 5);
    level.ApplyElevation(grid, 64, kElevationMethodMean);
    EXPECT_EQ(level.elevations[0], 31391);
    // The other three squares hold only zeros, so anything else here would have leaked across a
    // square's edge.
    EXPECT_EQ(level.elevations[1], 0);
}

// With equal widths each square is a single post, yet the run functions would not reproduce it:
// the RMS of -5 is 5, and the maximum lifts values below -32000.
TEST(ApplyElevation, LevelZeroIsACopyWhateverTheMethod) {
    const std::vector<int16_t> grid = PatternGrid(32);
    for (const int16_t method : {kElevationMethodRms, kElevationMethodMean, kElevationMethodMax}) {
        ConsoleCapture capture;
        TheaterLClass level;
        AllocateLevel(level, 32, 0);
        ASSERT_EQ(level.ApplyElevation(grid, 32, method, capture.Run()), 0);
        EXPECT_TRUE(std::equal(grid.begin(), grid.end(), level.elevations.begin()));
        // A copy reports no percentages, only the closing line.
        ASSERT_EQ(capture.Records().size(), 1u);
        EXPECT_EQ(capture.Records()[0], (ConsoleRecord{kAttrDone, "Done\n"}));
        EXPECT_FALSE(level.modified);
    }
}

// A sea floor is the mirror image of the same hills, through every path of
// the level loop: square sizes of the vector loops (2, 4, multiples of 8),
// others (3, 5), and one wider than their 32-bit sums hold (257, whose sum
// at 32600 ft passes 2^31).
TEST(ApplyElevation, SeaFloorIsTheMirrorOfTheSameHills) {
    struct FloorCase {
        int32_t gridWidth;
        int32_t width;
        int low, spread;  // the floor's values lie in low .. low + spread - 1
    };
    const FloorCase cases[] = {
        {64, 32, -1730, 1},    {64, 16, -4711, 300}, {64, 8, -4711, 300},   {64, 4, -30000, 2768},
        {64, 2, -30000, 2768}, {96, 32, -1730, 50},  {160, 32, -4711, 300}, {514, 2, -32600, 1},
    };
    for (const FloorCase& c : cases) {
        SCOPED_TRACE("grid " + std::to_string(c.gridWidth) + ", width " + std::to_string(c.width) + ", from " +
                     std::to_string(c.low));
        std::vector<int16_t> floor = PatternGrid(c.gridWidth);
        std::vector<int16_t> hills(floor.size());
        for (size_t i = 0; i < floor.size(); ++i) {
            floor[i] = static_cast<int16_t>(c.low + static_cast<uint16_t>(floor[i]) % c.spread);
            hills[i] = static_cast<int16_t>(-floor[i]);
        }
        TheaterLClass below;
        TheaterLClass above;
        AllocateLevel(below, c.width, 1);
        AllocateLevel(above, c.width, 1);
        ASSERT_EQ(below.ApplyElevation(floor, c.gridWidth, kElevationMethodRms), 0);
        ASSERT_EQ(above.ApplyElevation(hills, c.gridWidth, kElevationMethodRms), 0);
        for (size_t i = 0; i < below.PostCount(); ++i) {
            ASSERT_GT(above.elevations[i], 0) << "post " << i;
            ASSERT_EQ(below.elevations[i], -above.elevations[i]) << "post " << i;
        }
    }
}

// Every instruction set the row loop runs on gives each post what its own
// run gives, also those a processor with wider ones never takes on its own
// (SSE2 and plain code beside AVX2): squares of 2, 4, 8, 16 and 32 posts
// (the tools' own), 3 and 6 (AVX2 leaves them to SSE2), on hills, sea
// floors and both, on level widths that are and are not multiples of the
// lanes.
TEST(BreakOutLevelRow, EveryInstructionSetGivesEachPostItsRunsValue) {
    struct GridCase {
        const char* name;
        int low, spread;  // the values lie in low .. low + spread - 1
    };
    const GridCase grids[] = {{"full range", -32768, 65536}, {"sea floor", -4711, 300}, {"hills", 30000, 2768},
                              {"coast", -60, 121}};
    const int32_t squares[] = {2, 3, 4, 6, 8, 16, 32};
    const int32_t widths[] = {8, 13, 24};
    for (const BreakoutInstructions instructions :
         {BreakoutInstructions::kAvx2, BreakoutInstructions::kSse2, BreakoutInstructions::kPlain}) {
        if (!BreakoutInstructionsAvailable(instructions)) continue;
        for (const GridCase& g : grids) {
            for (const int32_t k : squares) {
                for (const int32_t width : widths) {
                    const int32_t gridWidth = k * width;
                    std::vector<int16_t> grid = PatternGrid(gridWidth);
                    for (auto& v : grid) v = static_cast<int16_t>(g.low + static_cast<int>(static_cast<uint16_t>(v) % g.spread));
                    for (const int16_t method : {kElevationMethodRms, kElevationMethodMean, kElevationMethodMax}) {
                        SCOPED_TRACE("instructions " + std::to_string(static_cast<int>(instructions)) + ", " + g.name +
                                     ", square " + std::to_string(k) + ", width " + std::to_string(width) +
                                     ", method " + std::to_string(method));
                        BreakoutRowScratch scratch(static_cast<size_t>(width));
                        std::vector<int16_t> row(static_cast<size_t>(width));
                        std::vector<int16_t> run;
                        for (int32_t i = 0; i < width; i += 5) {
                            BreakOutLevelRowWith(instructions, grid.data(), gridWidth, width, i, method, scratch,
                                                 row.data());
                            for (int32_t j = 0; j < width; ++j) {
                                run.clear();
                                for (int32_t r = 0; r < k; ++r) {
                                    for (int32_t c = 0; c < k; ++c) {
                                        run.push_back(grid[static_cast<size_t>(i * k + r) * gridWidth + j * k + c]);
                                    }
                                }
                                const auto expected =
                                    static_cast<int16_t>(static_cast<uint16_t>(ElevationOfRun(run, method)));
                                ASSERT_EQ(row[static_cast<size_t>(j)], expected) << "post " << i << "," << j;
                            }
                        }
                    }
                }
            }
        }
    }
    // The plain code runs everywhere; SSE2 wherever AVX2 does.
    EXPECT_TRUE(BreakoutInstructionsAvailable(BreakoutInstructions::kPlain));
    if (BreakoutInstructionsAvailable(BreakoutInstructions::kAvx2)) {
        EXPECT_TRUE(BreakoutInstructionsAvailable(BreakoutInstructions::kSse2));
    }
}

TEST(ApplyElevation, RmsOfTheLowestValueKeepsItsLowSixteenBits) {
    // -sqrt(32768^2) = -32768, stored as it is.
    const std::vector<int16_t> grid(16 * 16, -32768);
    TheaterLClass level;
    AllocateLevel(level, 8, 1);
    level.ApplyElevation(grid, 16, kElevationMethodRms);
    EXPECT_EQ(level.elevations[0], -32768);
    // The second call replaces the first result in the same level; here the floor of the maximum
    // shows instead.
    level.ApplyElevation(grid, 16, kElevationMethodMax);
    EXPECT_EQ(level.elevations[0], -32000);
}

TEST(ApplyElevation, PrintsAPercentageAfterEveryRow) {
    ConsoleCapture capture;
    TheaterLClass level;
    AllocateLevel(level, 16, 1);
    const std::vector<int16_t> grid = PatternGrid(32);
    level.ApplyElevation(grid, 32, kElevationMethodRms, capture.Run());
    const auto& records = capture.Records();
    // One record for each of the 16 rows, and one for the closing line.
    ASSERT_EQ(records.size(), 17u);
    for (int i = 0; i < 16; ++i) {
        char expected[16];
        // Sixteen rows make fifteen steps, so the first row reports 0 and the last 100.
        std::snprintf(expected, sizeof expected, "%3d%%\r", BreakoutProgressPercent(i, 16));
        EXPECT_EQ(records[i], (ConsoleRecord{kAttrProgress, expected}));
    }
    EXPECT_EQ(records[0].text, "  0%\r");
    EXPECT_EQ(records[1].text, "  7%\r");  // ceil(100 / 15)
    EXPECT_EQ(records[15].text, "100%\r");
    EXPECT_EQ(records[16], (ConsoleRecord{kAttrDone, "Done\n"}));
    EXPECT_FALSE(level.modified);
}

TEST(ApplyElevation, GridNarrowerThanTheLevelChangesNothing) {
    TheaterLClass level;
    AllocateLevel(level, 32, 0);
    level.elevations[5] = 77;
    const std::vector<int16_t> grid(16 * 16, 1);
    // A 32-wide level over a 16-wide grid would give squares of side 0. The call still returns 0,
    // so the result does not tell a caller that nothing was done; the 77, which differs from the
    // grid's 1, does.
    EXPECT_EQ(level.ApplyElevation(grid, 16, kElevationMethodRms), 0);
    EXPECT_EQ(level.elevations[5], 77);
}

}  // namespace
}  // namespace kestrel
