/*
 * Checks the path from height samples to a drawable mesh and back to a ground height. Samples come
 * from a file through LoadHeightGrid or from a HeightGrid filled in memory and passed to
 * BuildTerrainMesh; both fill vertices, normals, texture coordinates and indices. Samples are
 * stored row by row, with x growing along a row and z from row to row, so post (i, j) is vertex j
 * * n + i. GroundHeightAt then reads heights from the finished mesh and also stores its result
 * there.
 */
#include "vistaro/core/terrain_mesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "support/test_support.h"
#include "vistaro/height_grid_fixture.h"

namespace kestrel::vistaro {
namespace {

using testing::GridSamples;

// Builds a mesh without going through a file. EXPECT_EQ does not stop the test on failure, so the
// mesh is returned even if the grid was refused; samples must therefore hold n * n values for the
// checks that follow to mean anything.
TerrainMesh MeshFrom(int32_t n, float spacing, std::vector<int16_t> samples) {
    HeightGrid grid;
    grid.gridSide = n;
    grid.postSpacing = spacing;
    grid.elevations = std::move(samples);
    TerrainMesh mesh;
    EXPECT_EQ(BuildTerrainMesh(grid, mesh), kHeightGridOk);
    return mesh;
}

TEST(TerrainMesh, ThreeByThreeGridFromFile) {
    kestrel::testing::TempFolder folder;
    const std::string path = folder.File("three.raw");
    // The first argument is the number of samples, not the side: 9 samples make a side of 3.
    kestrel::testing::WriteBytes(path, testing::HeightGridBytes(9, 100.0f, {0, 1, 2, 3, 4, 5, 6, 7, 8}));
    TerrainMesh mesh;
    ASSERT_EQ(LoadHeightGrid(path, mesh), kHeightGridOk);

    EXPECT_EQ(mesh.gridSide, 3);
    EXPECT_EQ(mesh.postSpacing, 100.0f);
    EXPECT_EQ(mesh.groundHeight, 0.0f);
    ASSERT_EQ(mesh.vertices.size(), 9u);
    // Vertex 5 is row 1, column 2, hence x = 2 * 100 and z = 1 * 100.
    const TerrainVertex& five = mesh.vertices[5];
    EXPECT_EQ(five.x, 200.0f);
    EXPECT_EQ(five.y, 5.0f);
    EXPECT_EQ(five.z, 100.0f);
    EXPECT_EQ(five.colour, 0xFFFFFFFFu);

    EXPECT_FALSE(mesh.UsesWideIndices());
    // Four cells with two triangles each need 4 * 6 = 24 indices, and at two bytes apiece 48
    // bytes.
    ASSERT_EQ(mesh.IndexCount(), 24u);
    EXPECT_EQ(mesh.TriangleCount(), 8u);
    EXPECT_EQ(mesh.IndexBytes().size(), 48u);
    EXPECT_EQ(mesh.VertexBytes().size(), 9u * 36u);
    // The first cell has SW 0, SE 1, NW 3 and NE 4. Both triangles start at NE and share the SW to
    // NE diagonal; their corner order decides which side counts as the front when culling.
    const std::vector<uint16_t> first(mesh.indices16.begin(), mesh.indices16.begin() + 6);
    EXPECT_EQ(first, (std::vector<uint16_t>{4, 1, 0, 4, 0, 3}));
    // The last cell (a = 1, b = 1): NE 8, SE 5, SW 4, NE, SW, NW 7.
    const std::vector<uint16_t> last(mesh.indices16.end() - 6, mesh.indices16.end());
    EXPECT_EQ(last, (std::vector<uint16_t>{8, 5, 4, 8, 4, 7}));
}

TEST(TerrainMesh, VertexBytesFollowTheDeviceLayout) {
    TerrainMesh mesh = MeshFrom(2, 10.0f, {-7, 0, 0, 0});
    const std::span<const std::byte> bytes = mesh.VertexBytes();
    // Copies four bytes out instead of casting the pointer, which keeps the read valid at any
    // offset. A vertex takes 36 bytes: position at 0, normal at 12, colour at 24, u at 28 and v at
    // 32.
    auto floatAt = [&](size_t offset) {
        float value;
        std::memcpy(&value, bytes.data() + offset, 4);
        return value;
    };
    // Vertex 1 is post (1, 0).
    EXPECT_EQ(floatAt(36 + 0), 10.0f);
    EXPECT_EQ(floatAt(0 + 4), -7.0f);
    // Offset 16 is the normal's y, which is 1 because a 2 x 2 grid has only border posts.
    EXPECT_EQ(floatAt(36 + 16), 1.0f);
    uint32_t colour;
    std::memcpy(&colour, bytes.data() + 36 + 24, 4);
    EXPECT_EQ(colour, 0xFFFFFFFFu);
    EXPECT_EQ(floatAt(36 + 28), TextureU(1, 2));
    EXPECT_EQ(floatAt(36 + 32), TextureV(0, 2));
}

TEST(TerrainMesh, TextureIsPulledInByHalfAPostPerSide) {
    EXPECT_EQ(TextureInset(3), 0.125f);
    // With an inset of 0.125, two steps cover the remaining 0.75, so u goes up by 0.375 per
    // column. v runs the other way, from 0.875 on row 0 down to 0.125 on the last row.
    const float expectedU[] = {0.125f, 0.5f, 0.875f};
    const float expectedV[] = {0.875f, 0.5f, 0.125f};
    TerrainMesh mesh = MeshFrom(3, 100.0f, std::vector<int16_t>(9, 0));
    for (int32_t j = 0; j < 3; ++j) {
        for (int32_t i = 0; i < 3; ++i) {
            const TerrainVertex& vertex = mesh.vertices[static_cast<size_t>(j * 3 + i)];
            EXPECT_EQ(vertex.u, expectedU[i]) << i << "," << j;
            EXPECT_EQ(vertex.v, expectedV[j]) << i << "," << j;
        }
    }
    // Larger grids reach 1 - h on the last column and h on the last row.
    const float h = TextureInset(100);
    EXPECT_FLOAT_EQ(TextureU(99, 100), 1.0f - h);
    EXPECT_NEAR(TextureV(99, 100), h, 1e-7f);
}

TEST(TerrainMesh, IndicesWidenOnceShortOnesWouldWrap) {
    // 256 * 256 posts are numbered 0 to 65535, exactly what 16 bits hold, so this is the largest
    // square grid that can keep short indices.
    TerrainMesh small = MeshFrom(256, 1.0f, std::vector<int16_t>(256 * 256, 0));
    EXPECT_FALSE(small.UsesWideIndices());
    EXPECT_EQ(small.IndexSize(), 2u);
    EXPECT_EQ(small.IndexAt(small.IndexCount() - 6), 65535u);

    // One more post per side gives 66049 vertices. The last index, 66048, would wrap to 512 in 16
    // bits and join the far corner to a post near the start.
    TerrainMesh large = MeshFrom(257, 1.0f, std::vector<int16_t>(257 * 257, 0));
    ASSERT_TRUE(large.UsesWideIndices());
    EXPECT_EQ(large.IndexSize(), 4u);
    EXPECT_EQ(large.IndexCount(), 6u * 256u * 256u);
    EXPECT_EQ(large.IndexBytes().size(), 24u * 256u * 256u);
    // The last cell's corners lie beyond 65535 and must not wrap.
    const size_t last = large.IndexCount() - 6;
    EXPECT_EQ(large.IndexAt(last + 0), 257u * 257u - 1);  // NE
    EXPECT_EQ(large.IndexAt(last + 1), 256u * 257u - 1);  // SE
    EXPECT_EQ(large.IndexAt(last + 5), 257u * 257u - 2);  // NW
    // The scan covers the whole list: an index above 66048 would read past the vertices, and a
    // smaller maximum would leave the far corner undrawn.
    uint32_t largest = 0;
    for (size_t k = 0; k < large.IndexCount(); ++k) largest = std::max(largest, large.IndexAt(k));
    EXPECT_EQ(largest, 257u * 257u - 1);
}

// Both grids must be refused before the mesh is touched: a side of 1 has its one sample but no
// cell, and a side of 3 has only 3 of its 9 samples. The old side and the height 4 of vertex 3
// show that the earlier mesh survives.
TEST(TerrainMesh, RefusedGridLeavesMeshAlone) {
    TerrainMesh mesh = MeshFrom(2, 1.0f, {1, 2, 3, 4});
    HeightGrid tooSmall;
    tooSmall.gridSide = 1;
    tooSmall.elevations = {5};
    EXPECT_EQ(BuildTerrainMesh(tooSmall, mesh), kHeightGridBadSampleCount);
    HeightGrid missing;
    missing.gridSide = 3;
    missing.elevations = {1, 2, 3};
    EXPECT_EQ(BuildTerrainMesh(missing, mesh), kHeightGridMissingSamples);
    EXPECT_EQ(mesh.gridSide, 2);
    EXPECT_EQ(mesh.vertices[3].y, 4.0f);
}

TEST(TerrainMeshNormals, FlatGridAndBordersPointUp) {
    TerrainMesh flat = MeshFrom(4, 30.0f, std::vector<int16_t>(16, -250));
    for (const TerrainVertex& vertex : flat.vertices) {
        EXPECT_EQ(vertex.nx, 0.0f);
        EXPECT_EQ(vertex.ny, 1.0f);
        EXPECT_EQ(vertex.nz, 0.0f);
    }
    // A rough grid: the border posts still point straight up.
    TerrainMesh rough = MeshFrom(4, 30.0f, GridSamples(4, [](int i, int j) { return (i * 37 + j * 91) % 200; }));
    for (int32_t j = 0; j < 4; ++j) {
        for (int32_t i = 0; i < 4; ++i) {
            // Skips the four interior posts, whose normals depend on their neighbours' heights. A
            // border post lacks a neighbour on at least one side and gets (0, 1, 0).
            if (i != 0 && j != 0 && i != 3 && j != 3) continue;
            const TerrainVertex& vertex = rough.vertices[static_cast<size_t>(j * 4 + i)];
            EXPECT_EQ(vertex.ny, 1.0f) << i << "," << j;
            EXPECT_EQ(vertex.nx, 0.0f) << i << "," << j;
        }
    }
}

TEST(TerrainMeshNormals, SlopeAlongXLeansTowardNegativeX) {
    TerrainMesh mesh = MeshFrom(4, 100.0f, GridSamples(4, [](int i, int) { return 10 * i; }));
    // West minus east is 10(i - 1) - 10(i + 1) = -20 across two spacings of 100, so the normal
    // before scaling is (-20, 200, 0). The four vertices below are the interior ones.
    const float length = std::sqrt(20.0f * 20.0f + 200.0f * 200.0f);
    for (size_t k : {5u, 6u, 9u, 10u}) {
        EXPECT_FLOAT_EQ(mesh.vertices[k].nx, -20.0f / length);
        EXPECT_FLOAT_EQ(mesh.vertices[k].ny, 200.0f / length);
        EXPECT_EQ(mesh.vertices[k].nz, 0.0f);
    }
}

// The centre's own height, 999, does not appear in the expected normal, so a result that used it
// would stand out. The y part is two spacings, 2 * 50 = 100.
TEST(TerrainMeshNormals, InteriorNormalUsesBothNeighbourPairs) {
    // Centre post (1, 1): west 10, east 40, south 5, north 25, spacing 50.
    TerrainMesh mesh = MeshFrom(3, 50.0f, {0, 5, 0, 10, 999, 40, 0, 25, 0});
    const float x = 10.0f - 40.0f;
    const float z = 25.0f - 5.0f;
    const float length = std::sqrt(x * x + 100.0f * 100.0f + z * z);
    const TerrainVertex& centre = mesh.vertices[4];
    EXPECT_FLOAT_EQ(centre.nx, x / length);
    EXPECT_FLOAT_EQ(centre.ny, 100.0f / length);
    EXPECT_FLOAT_EQ(centre.nz, z / length);
}

TEST(TerrainMeshNormals, RefusesTooFewVertices) {
    // A side of 3 needs 9 vertices; with 8 the function must return false rather than read past
    // the end.
    std::vector<TerrainVertex> vertices(8);
    EXPECT_FALSE(ComputeMeshNormals(vertices, 3, 1.0f));
}

TEST(GroundHeight, PostsEdgesAndCellCentres) {
    // y(i, j) = 10 i + 100 j on a 3 x 3 grid with some variation in the far cell.
    TerrainMesh mesh = MeshFrom(3, 100.0f, {0, 10, 20, 100, 110, 120, 200, 210, 260});
    struct Case {
        float x, z, expected;
    };
    // The far corner is 260 instead of the 220 of the even slope, which tells the mean of four
    // corners from the drawn triangles: at (150, 150) the mean is 175, while the SW to NE diagonal
    // would give (110 + 260) / 2 = 185. In the first cell both ways give 55.
    const Case cases[] = {
        {0, 0, 0},        {100, 100, 110},  {200, 200, 260},  // posts
        {50, 100, 105},                                       // halfway along row 1
        {100, 150, 160},                                      // halfway along column 1
        {50, 50, 55},                                         // cell centre: mean of 0, 10, 100, 110
        {150, 150, 175},                                      // mean of 110, 120, 210, 260
        {200, 150, 190},                                      // last column, between rows
        {125, 0, 12.5f},                                      // southern edge
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(GroundHeightAt(mesh, c.x, c.z), c.expected) << c.x << "," << c.z;
        // The call also leaves its result in the mesh, so groundHeight holds the height of the
        // latest query.
        EXPECT_FLOAT_EQ(mesh.groundHeight, c.expected);
    }
}

TEST(GroundHeight, PostValueIsExactAndNegativeSamplesStayNegative) {
    // These are the limits of a signed 16-bit sample. A float holds both exactly, so the posts can
    // be compared without tolerance.
    TerrainMesh mesh = MeshFrom(2, 3.0f, {-32768, 7, -5, 32767});
    EXPECT_EQ(GroundHeightAt(mesh, 0.0f, 0.0f), -32768.0f);
    EXPECT_EQ(GroundHeightAt(mesh, 3.0f, 3.0f), 32767.0f);
    EXPECT_EQ(GroundHeightAt(mesh, 0.0f, 3.0f), -5.0f);
}

TEST(GroundHeight, PositionsOffTheGridReadItsEdge) {
    TerrainMesh mesh = MeshFrom(2, 10.0f, {1, 2, 3, 4});
    // Each coordinate is held to the grid by itself, so a point beyond both edges reads the
    // nearest corner: 1 at the first post and 4 at the last.
    EXPECT_FLOAT_EQ(GroundHeightAt(mesh, -50.0f, -50.0f), 1.0f);
    EXPECT_FLOAT_EQ(GroundHeightAt(mesh, 1e9f, 1e9f), 4.0f);
    // Not a number lands on the first post rather than outside the array.
    EXPECT_EQ(GroundHeightAt(mesh, NAN, NAN), 1.0f);
}

}  // namespace
}  // namespace kestrel::vistaro
