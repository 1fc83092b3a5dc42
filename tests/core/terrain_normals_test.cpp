#include "core/terrain_normals.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "console/console.h"
#include "core/theater_level.h"
#include "support/console_capture.h"

namespace kestrel {
namespace {

// One input and its expected bytes: a is the difference along the rows, b along the columns.
struct SlopeCase {
    int32_t a;
    int32_t b;
    int lod;
    int16_t maximumPhi;
    int theta;
    int phi;
};

TEST(NormalForSlopes, QuantisesDirectionAndInclination) {
    // The thetas fit angle x 255 / 360 with the fraction dropped: a quarter turn gives 63, a half
    // turn 127, three quarters 191. Flat ground has no direction but still gets theta 63, the same
    // as a lean toward higher columns, so phi 0 is what marks it. Phi grows with steepness
    // relative to maximumPhi and stops at 63: a = 100 gives 7 at 52, 2 at 157 and already the top
    // at 2.
    const std::vector<SlopeCase> cases = {
        {0, 0, 0, 52, 63, 0},        // flat
        {100, 0, 0, 52, 0, 7},       // leans toward higher rows
        {0, 100, 0, 52, 63, 7},      // toward higher columns
        {-100, 0, 0, 52, 127, 7},
        {0, -100, 0, 52, 191, 7},
        {100, 100, 0, 52, 31, 10},
        {5000, 0, 0, 52, 0, 63},     // clamped to the top of the scale
        {100, 0, 0, 157, 0, 2},
        {100, 0, 0, 2, 0, 63},
        {1000, 0, 2, 52, 0, 18},     // level 2 spacing
        {0, 0, 5, 52, 63, 0},
        {-100, -100, 0, 52, 159, 10},
        {100, -100, 0, 52, 223, 10},
        {65535, 65535, 0, 157, 31, 63},
        {-65535, 0, 0, 52, 127, 63},
    };
    for (const SlopeCase& c : cases) {
        SCOPED_TRACE("a " + std::to_string(c.a) + " b " + std::to_string(c.b) + " lod " + std::to_string(c.lod) +
                     " max " + std::to_string(c.maximumPhi));
        const NormalBytes bytes = NormalForSlopes(c.a, c.b, MakeNormalScale(c.lod, c.maximumPhi));
        EXPECT_EQ(bytes.theta, c.theta);
        EXPECT_EQ(bytes.phi, c.phi);
    }
}

TEST(NormalForSlopes, PostSpacingAndDegrees) {
    // Spacing doubles with each level, so level 2 is 4 times level 0 and level 5 is 32 times.
    EXPECT_EQ(NormalPostSpacing(0), 819.9949951171875f);
    EXPECT_EQ(NormalPostSpacing(2), 3279.97998046875f);
    EXPECT_EQ(NormalPostSpacing(5), 26239.83984375f);
    // The divisor d is twice the post spacing, because the two heights being subtracted lie two
    // posts apart: 2 x 1639.99 for level 1.
    EXPECT_EQ(MakeNormalScale(1, 52).d, 3279.97998046875);
    // The values fit hundredths of a radian turned into degrees and rounded up: 0.52 is 29.8
    // degrees, giving 30, and 0.02 is 1.15 degrees, giving 2.
    EXPECT_EQ(MaximumPhiDegrees(52), 30);
    EXPECT_EQ(MaximumPhiDegrees(157), 90);
    EXPECT_EQ(MaximumPhiDegrees(2), 2);
    EXPECT_EQ(MaximumPhiDegrees(1), 1);
}

TEST(NormalTable, LookupMatchesTheDirectComputationEverywhere) {
    for (const int lod : {0, 3}) {
        const NormalScale scale = MakeNormalScale(lod, 52);
        const NormalTable table(scale);
        const int32_t edge = NormalTable::kRange;
        // The loop runs 3 past the range on both sides, so the switch between stored entries and
        // values outside the table is crossed. Results must agree exactly there too, since either
        // way may serve a given post.
        for (int32_t a = -edge - 3; a <= edge + 3; ++a) {
            for (const int32_t b : {-edge - 1, -edge, -37, -1, 0, 1, 53, edge, edge + 1, 4000}) {
                ASSERT_EQ(table.Lookup(a, b), NormalForSlopes(a, b, scale)) << a << "," << b;
                // The swapped pair puts the edge values on the other axis as well, so a mix-up of
                // rows and columns in the table cannot pass.
                ASSERT_EQ(table.Lookup(b, a), NormalForSlopes(b, a, scale)) << b << "," << a;
            }
        }
    }
}

// A level whose elevations come from f(row, column).
void FillLevel(TheaterLClass& level, int32_t width, int lod, const std::function<int(int, int)>& f) {
    ASSERT_EQ(level.Allocate(width), 0);
    level.lod = lod;
    for (int r = 0; r < width; ++r) {
        for (int c = 0; c < width; ++c) level.elevations[level.PostIndex(r, c)] = static_cast<int16_t>(f(r, c));
    }
}

TEST(ComputeNormals, InteriorFromNeighboursBorderFlat) {
    struct Slope {
        const char* name;
        std::function<int(int, int)> height;
        NormalBytes interior;
    };
    // A step of 50 per post gives a difference of 100 over two posts, so these slopes repeat cases
    // pinned above. Falling toward higher rows makes a = +100 and yields {0, 7}; rising makes it
    // -100 and turns theta to 127.
    const std::vector<Slope> slopes = {
        {"falling toward higher rows", [](int r, int) { return 1000 - 50 * r; }, {0, 7}},
        {"falling toward higher columns", [](int, int c) { return 1000 - 50 * c; }, {63, 7}},
        {"rising toward higher rows", [](int r, int) { return 50 * r; }, {127, 7}},
        {"rising toward higher columns", [](int, int c) { return 50 * c; }, {191, 7}},
        {"falling diagonally", [](int r, int c) { return 2000 - 50 * r - 50 * c; }, {31, 10}},
        {"flat", [](int, int) { return 300; }, {63, 0}},
    };
    for (const Slope& slope : slopes) {
        SCOPED_TRACE(slope.name);
        TheaterLClass level;
        FillLevel(level, 16, 0, slope.height);
        ASSERT_EQ(level.ComputeNormals(52), 0);
        EXPECT_TRUE(level.modified);
        for (int r = 0; r < 16; ++r) {
            for (int c = 0; c < 16; ++c) {
                const bool border = r == 0 || c == 0 || r == 15 || c == 15;
                // The border is expected to be flat even though the slope continues through it.
                const NormalBytes expected = border ? NormalBytes{63, 0} : slope.interior;
                const size_t i = level.PostIndex(r, c);
                ASSERT_EQ((NormalBytes{level.normalTheta[i], level.normalPhi[i]}), expected) << r << "," << c;
            }
        }
    }
}

TEST(ComputeNormals, SteepLocalPeakUsesBothDifferences) {
    // One post at 9000 on flat ground: its four neighbours lean away from it
    // with differences far outside the lookup table.
    TheaterLClass level;
    // The peak itself sees equal ground on both sides, so its differences are zero and it comes
    // out flat. For the neighbours, 9000 / 3279.98 is an angle of about 70 degrees, well over the
    // 30 degree limit, so phi stops at 63.
    FillLevel(level, 16, 1, [](int r, int c) { return r == 8 && c == 8 ? 9000 : 0; });
    level.ComputeNormals(52);
    const NormalScale scale = MakeNormalScale(1, 52);
    const auto at = [&](int r, int c) {
        const size_t i = level.PostIndex(r, c);
        return NormalBytes{level.normalTheta[i], level.normalPhi[i]};
    };
    EXPECT_EQ(at(9, 8), NormalForSlopes(9000, 0, scale));   // a = h(8, 8) - h(10, 8)
    EXPECT_EQ(at(7, 8), NormalForSlopes(-9000, 0, scale));
    EXPECT_EQ(at(8, 9), NormalForSlopes(0, 9000, scale));
    EXPECT_EQ(at(8, 7), NormalForSlopes(0, -9000, scale));
    EXPECT_EQ(at(8, 8), (NormalBytes{63, 0}));
    EXPECT_EQ(at(9, 8).theta, 0);
    EXPECT_EQ(at(9, 8).phi, 63);
}

// Rows are worked several posts at a time, through the table or the direct
// arithmetic; every post must get what NormalForSlopes gives for its own
// (a, b), on widths with and without a vector tail, gentle and steep ground.
TEST(ComputeNormals, WholeLevelsEqualThePerPostArithmetic) {
    struct Ground {
        const char* name;
        int32_t width;
        int lod;
        int spread;  // random step between neighbours
    };
    const Ground grounds[] = {
        {"gentle, 128", 128, 0, 60},
        {"steep, 128", 128, 2, 4000},
        {"mixed, width with a tail", 45, 5, 300},
    };
    for (const Ground& ground : grounds) {
        SCOPED_TRACE(ground.name);
        // A seed taken from the width repeats the same ground on each run, so a failure can be
        // reproduced. Unsigned arithmetic lets the generator wrap.
        uint32_t state = 777u + static_cast<uint32_t>(ground.width);
        const auto next = [&state] {
            state = state * 1664525u + 1013904223u;
            // The shift leaves 24 bits, so the result is never negative and the remainder taken
            // below stays between 0 and 2 x spread.
            return static_cast<int>(state >> 8);
        };
        TheaterLClass level;
        // Heights are drawn independently within 5000 plus or minus spread, so a or b reaches at
        // most 2 x spread: 120 on the gentle ground, 8000 on the steep one. The generator state is
        // captured by reference and therefore advances even though FillLevel receives a
        // std::function.
        FillLevel(level, ground.width, ground.lod,
                  [&](int, int) { return 5000 + next() % (2 * ground.spread + 1) - ground.spread; });
        // The same level is computed three times, so each run must overwrite the normals of the
        // run before.
        for (const int16_t maximumPhi : {int16_t{2}, int16_t{52}, int16_t{157}}) {
            ASSERT_EQ(level.ComputeNormals(maximumPhi), 0);
            const NormalScale scale = MakeNormalScale(ground.lod, maximumPhi);
            const int32_t w = ground.width;
            for (int r = 0; r < w; ++r) {
                for (int c = 0; c < w; ++c) {
                    const bool border = r == 0 || c == 0 || r == w - 1 || c == w - 1;
                    const auto h = [&](int rr, int cc) { return int{level.elevations[level.PostIndex(rr, cc)]}; };
                    // The conditional evaluates one branch, so h is not called with a row or
                    // column outside the level for border posts.
                    const NormalBytes expected =
                        border ? NormalForSlopes(0, 0, scale)
                               : NormalForSlopes(h(r - 1, c) - h(r + 1, c), h(r, c - 1) - h(r, c + 1), scale);
                    const size_t i = level.PostIndex(r, c);
                    ASSERT_EQ((NormalBytes{level.normalTheta[i], level.normalPhi[i]}), expected)
                        << "post " << r << "," << c << " phi " << maximumPhi;
                }
            }
        }
    }
}

TEST(ComputeNormals, PrintsOnePercentagePerRow) {
    ConsoleCapture capture;
    TheaterLClass level;
    // The largest height is 127 x 127 = 16129, which fits 16 bits.
    FillLevel(level, 128, 5, [](int r, int c) { return r * c; });
    level.ComputeNormals(52, capture.Run());
    const auto& records = capture.Records();
    ASSERT_EQ(records.size(), 129u);
    // Here the row index is divided by the full width, not width - 1, so row 0 prints 0 and row
    // 127 reaches 100 through rounding up.
    EXPECT_EQ(records[0], (ConsoleRecord{kAttrProgress, "  0%\r"}));
    EXPECT_EQ(records[1], (ConsoleRecord{kAttrProgress, "  1%\r"}));
    EXPECT_EQ(records[127], (ConsoleRecord{kAttrProgress, "100%\r"}));  // ceil(12700 / 128)
    EXPECT_EQ(records[128], (ConsoleRecord{kAttrDone, "Done\n"}));
}

TEST(ComputeNormals, TinyLevelsAreAllBorder) {
    // With one or two posts a side no post has neighbours on all four sides. At width 2 the
    // heights do differ, so the flat result comes from the border rule and not from level ground.
    for (const int32_t width : {1, 2}) {
        TheaterLClass level;
        FillLevel(level, width, 0, [](int r, int c) { return 100 * r - 300 * c; });
        level.ComputeNormals(52);
        for (size_t i = 0; i < level.PostCount(); ++i) {
            EXPECT_EQ(level.normalTheta[i], 63);
            EXPECT_EQ(level.normalPhi[i], 0);
        }
    }
}

}  // namespace
}  // namespace kestrel
