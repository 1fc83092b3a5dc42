// The post spacing of each level: a quarter segment at level 0, doubling with
// every coarser level, exact in double precision.

#include "formats/terrain_scale.h"

#include <gtest/gtest.h>

namespace kestrel {
namespace {

TEST(TerrainScale, PostSpacingDoublesFromAQuarterSegment) {
    const struct {
        int lod;
        double feet;
    } rows[] = {{0, 819.9949951171875}, {1, 1639.989990234375}, {2, 3279.97998046875}, {5, 26239.83984375}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.lod);
        EXPECT_EQ(PostSpacingFeet(row.lod), row.feet);
    }
    static_assert(PostSpacingFeet(2) == kLevelTwoPostSpacingFeet);
}

}  // namespace
}  // namespace kestrel
