#include "vistaro/core/simplified_mesh.h"

#include <gtest/gtest.h>

namespace kestrel::vistaro {
namespace {

HeightGrid Slope(int32_t n, float spacing) {
    HeightGrid grid;
    grid.gridSide = n;
    grid.postSpacing = spacing;
    for (int32_t j = 0; j < n; ++j) {
        for (int32_t i = 0; i < n; ++i) grid.elevations.push_back(static_cast<int16_t>(3 * i + 5 * j));
    }
    return grid;
}

TEST(SimplifiedMesh, ACoarseMeshCoversTheSameExtentWithTheSameSurfaceAndTexture) {
    const HeightGrid fine = Slope(1000, 800.0f);
    TerrainMesh full;
    ASSERT_EQ(BuildTerrainMesh(fine, full), 0);
    TerrainMesh coarse;
    ASSERT_EQ(BuildMeshForPicture(fine, 334, coarse), 0);
    EXPECT_EQ(coarse.gridSide, 334);
    EXPECT_EQ(coarse.ShownGridSide(), 1000);
    EXPECT_FLOAT_EQ(coarse.ShownPostSpacing(), 800.0f);
    EXPECT_NEAR(GridExtent(coarse), GridExtent(full), GridExtent(full) * 1e-6f);
    // A plane resampled is the same plane; the corners carry the full mesh's
    // texture coordinates.
    for (const auto& [ci, cj] : {std::pair{0, 0}, std::pair{333, 0}, std::pair{0, 333}, std::pair{333, 333},
                                 std::pair{100, 200}}) {
        const TerrainVertex& v = coarse.vertices[static_cast<size_t>(cj) * 334 + static_cast<size_t>(ci)];
        const float fx = v.x / 800.0f;
        const float fz = v.z / 800.0f;
        EXPECT_NEAR(v.y, 3.0f * fx + 5.0f * fz, 1.0f) << ci << " " << cj;
        EXPECT_NEAR(v.u, TextureInset(1000) + fx * (1.0f - 2.0f * TextureInset(1000)) / 999.0f, 1e-6f);
        EXPECT_NEAR(v.v, (1.0f - TextureInset(1000)) - fz * (1.0f - 2.0f * TextureInset(1000)) / 999.0f, 1e-6f);
    }
    const TerrainVertex& last = coarse.vertices.back();
    const TerrainVertex& fullLast = full.vertices.back();
    EXPECT_NEAR(last.x, fullLast.x, 1.0f);
    EXPECT_FLOAT_EQ(last.y, fullLast.y);
    EXPECT_NEAR(last.u, fullLast.u, 1e-6f);
    EXPECT_NEAR(last.v, fullLast.v, 1e-6f);
}

TEST(SimplifiedMesh, AGridNoWiderThanThePictureNeedsIsLeftWhole) {
    const HeightGrid grid = Slope(200, 100.0f);
    TerrainMesh whole;
    ASSERT_EQ(BuildMeshForPicture(grid, GridSideForPicture(400, 300), whole), 0);
    EXPECT_EQ(whole.gridSide, 200);
    EXPECT_EQ(whole.sourceGridSide, 0);
    EXPECT_EQ(GridSideForPicture(400, 300), 801);
    EXPECT_EQ(GridSideForPicture(300, 640), 1281);
}

}  // namespace
}  // namespace kestrel::vistaro
