#include "landport/elevation_classes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "landport/class_table.h"

namespace kestrel::landport {
namespace {

constexpr int32_t kWidth = 128;

struct Dem {
    std::vector<int16_t> feet;
    int16_t At(int32_t x, int32_t y) const { return feet[static_cast<size_t>(y * kWidth + x)]; }
};

// Sea in the west (down to -600 ft), rising land, a mountain of 14,000 ft
// in the east with a cliff on its north side, and an enclosed basin below
// sea level in the middle.
Dem SeaAndMountain() {
    Dem dem;
    dem.feet.resize(static_cast<size_t>(kWidth) * kWidth);
    for (int32_t y = 0; y < kWidth; ++y) {
        for (int32_t x = 0; x < kWidth; ++x) {
            double feet = (x - 30) * 40.0;
            const double dx = x - 95, dy = y - 60;
            feet += 14000.0 * std::exp(-(dx * dx + dy * dy) / 300.0);
            if (y > 80 && y < 90 && x > 85 && x < 105) feet += 6000.0;  // a block with cliffs round it
            const double bx = x - 55, by = y - 64;
            if (bx * bx + by * by < 36) feet = -50;  // the basin
            dem.feet[static_cast<size_t>(y * kWidth + x)] = static_cast<int16_t>(std::clamp(feet, -600.0, 20000.0));
        }
    }
    return dem;
}

ElevationClass ClassAt(const ClassGrid& grid, int32_t x, int32_t y) {
    return static_cast<ElevationClass>(grid.At(x, y));
}

// Posts at or below 0 ft joined to the edge, grown until nothing changes.
std::vector<bool> EdgeSea(const Dem& dem) {
    std::vector<bool> sea(dem.feet.size(), false);
    for (bool changed = true; changed;) {
        changed = false;
        for (int32_t y = 0; y < kWidth; ++y) {
            for (int32_t x = 0; x < kWidth; ++x) {
                const size_t i = static_cast<size_t>(y * kWidth + x);
                if (sea[i] || dem.At(x, y) > 0) continue;
                const bool edge = x == 0 || y == 0 || x == kWidth - 1 || y == kWidth - 1;
                const bool nextToSea = (x > 0 && sea[i - 1]) || (x + 1 < kWidth && sea[i + 1]) ||
                                       (y > 0 && sea[i - kWidth]) || (y + 1 < kWidth && sea[i + kWidth]);
                if (edge || nextToSea) sea[i] = true, changed = true;
            }
        }
    }
    return sea;
}

// The slope as a fraction, central differences (one-sided at the edges).
double Slope(const Dem& dem, int32_t x, int32_t y, double spacing) {
    const int32_t w = std::max(x - 1, 0), e = std::min(x + 1, kWidth - 1);
    const int32_t s = std::max(y - 1, 0), n = std::min(y + 1, kWidth - 1);
    const double gx = (dem.At(e, y) - dem.At(w, y)) / ((e - w) * spacing);
    const double gy = (dem.At(x, n) - dem.At(x, s)) / ((n - s) * spacing);
    return std::sqrt(gx * gx + gy * gy);
}

TEST(ElevationClasses, SeaShoreHeightsRockAndSnow) {
    const Dem dem = SeaAndMountain();
    const std::vector<bool> edgeSea = EdgeSea(dem);
    for (const int32_t shorePosts : {1, 3}) {
        ElevationClassOptions options;
        options.shorePosts = shorePosts;
        const ClassGrid grid = ClassifyElevations(dem.feet, kWidth, kWidth, {}, options);
        ASSERT_EQ(grid.width, kWidth);
        const double limit = options.rockSlopePercent / 100.0;
        int64_t seen[kElevationClassCount] = {};
        for (int32_t y = 0; y < kWidth; ++y) {
            for (int32_t x = 0; x < kWidth; ++x) {
                const ElevationClass c = ClassAt(grid, x, y);
                const int feet = dem.At(x, y);
                ++seen[static_cast<int>(c)];
                const bool sea = edgeSea[static_cast<size_t>(y * kWidth + x)];
                ASSERT_EQ(c == ElevationClass::kSea, sea) << x << "," << y;
                if (sea) continue;
                bool nearSea = false;
                for (int32_t dy = -shorePosts; dy <= shorePosts; ++dy) {
                    for (int32_t dx = -shorePosts; dx <= shorePosts; ++dx) {
                        const int32_t nx = x + dx, ny = y + dy;
                        if (nx >= 0 && ny >= 0 && nx < kWidth && ny < kWidth &&
                            edgeSea[static_cast<size_t>(ny * kWidth + nx)]) {
                            nearSea = true;
                        }
                    }
                }
                ASSERT_EQ(c == ElevationClass::kShore, nearSea) << x << "," << y;
                if (nearSea) continue;
                const double slope = Slope(dem, x, y, options.postSpacingFeet);
                if (slope > limit * 1.001) {
                    ASSERT_EQ(c, ElevationClass::kRock) << x << "," << y << " slope " << slope;
                }
                if (slope < limit * 0.999) {
                    ASSERT_NE(c, ElevationClass::kRock) << x << "," << y << " slope " << slope;
                }
                if (c == ElevationClass::kRock) continue;
                const ElevationClass byHeight = feet >= options.snowFromFeet        ? ElevationClass::kSnow
                                                : feet >= options.mountainsFromFeet ? ElevationClass::kMountains
                                                : feet >= options.hillsFromFeet     ? ElevationClass::kHills
                                                                                    : ElevationClass::kLow;
                ASSERT_EQ(c, byHeight) << x << "," << y << " at " << feet << " ft";
            }
        }
        // Every class is there, so no check above went unused.
        for (int c = 0; c < kElevationClassCount; ++c) {
            EXPECT_GT(seen[c], 0) << ElevationClassName(static_cast<ElevationClass>(c));
        }
        // The shore is a ring of that width along the coast.
        EXPECT_EQ(ClassAt(grid, 30, 10), ElevationClass::kSea);
        EXPECT_EQ(ClassAt(grid, 30 + shorePosts, 10), ElevationClass::kShore);
        EXPECT_EQ(ClassAt(grid, 31 + shorePosts, 10), ElevationClass::kLow);
    }
}

TEST(ElevationClasses, AnEnclosedBasinIsLandAndTheMaskMakesWater) {
    const Dem dem = SeaAndMountain();
    ASSERT_LT(dem.At(55, 64), 0);
    const ClassGrid grid = ClassifyElevations(dem.feet, kWidth, kWidth, {}, {});
    EXPECT_EQ(ClassAt(grid, 55, 64), ElevationClass::kLow);
    // With the basin marked as water it is sea, with a shore around it.
    std::vector<uint8_t> mask(dem.feet.size(), 0);
    for (int32_t y = 58; y <= 70; ++y) {
        for (int32_t x = 49; x <= 61; ++x) {
            if (dem.At(x, y) < 0) mask[static_cast<size_t>(y * kWidth + x)] = 1;
        }
    }
    const ClassGrid masked = ClassifyElevations(dem.feet, kWidth, kWidth, mask, {});
    EXPECT_EQ(ClassAt(masked, 55, 64), ElevationClass::kSea);
    EXPECT_EQ(ClassAt(masked, 55, 70), ElevationClass::kShore);
    EXPECT_NE(ClassAt(masked, 55, 72), ElevationClass::kShore);
    EXPECT_EQ(ClassAt(masked, 55, 72), ClassAt(grid, 55, 72));
    // Everything else as before.
    int64_t differ = 0;
    for (size_t i = 0; i < grid.codes.size(); ++i) differ += grid.codes[i] != masked.codes[i];
    EXPECT_GT(differ, 100);
    EXPECT_LT(differ, 300);
    // A mask post above sea level is water too.
    mask.assign(mask.size(), 0);
    mask[static_cast<size_t>(10 * kWidth + 120)] = 1;
    EXPECT_EQ(ClassAt(ClassifyElevations(dem.feet, kWidth, kWidth, mask, {}), 120, 10), ElevationClass::kSea);
    EXPECT_EQ(ClassAt(ClassifyElevations(dem.feet, kWidth, kWidth, mask, {}), 121, 11), ElevationClass::kShore);
}

TEST(ElevationClasses, NamesAreTheBuiltInTablesCodes) {
    const ClassTable& table = DefaultElevationTable();
    for (int c = 0; c < kElevationClassCount; ++c) {
        const auto name = ElevationClassName(static_cast<ElevationClass>(c));
        EXPECT_EQ(table.classes[static_cast<size_t>(c)].code, name);
    }
    // A digest of the classes of the generated DEM, compared between the
    // Linux and the Windows builds.
    const ClassGrid grid = ClassifyElevations(SeaAndMountain().feet, kWidth, kWidth, {}, {});
    uint64_t h = 14695981039346656037ULL;
    for (const int32_t code : grid.codes) h = (h ^ static_cast<uint32_t>(code)) * 1099511628211ULL;
    std::printf("elevation classes digest: %016llx\n", static_cast<unsigned long long>(h));
}

}  // namespace
}  // namespace kestrel::landport
