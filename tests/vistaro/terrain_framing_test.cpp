#include "vistaro/core/terrain_framing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "vistaro/core/terrain_mesh.h"

namespace kestrel::vistaro {
namespace {

constexpr float kFieldOfView = kPi / 4.0f;

// Where a point lands in the picture, -1..1 on both axes, and its depth.
struct OnScreen {
    float x, y, depth;
};
OnScreen Project(CTerrainCamera camera, Vector3 point, float aspect) {
    const Matrix4 view = camera.BuildViewMatrix();
    const Vector3 seen = TransformPoint(point, view);
    const float tanY = std::tan(kFieldOfView / 2.0f);
    return {seen.x / (seen.z * tanY * aspect), seen.y / (seen.z * tanY), seen.z};
}

CTerrainCamera Placed(const CameraPlacement& placement) {
    CTerrainCamera camera;
    camera.position = placement.position;
    camera.yaw = placement.yaw;
    camera.pitch = placement.pitch;
    return camera;
}

// Every corner of the box in front of the eye and inside the picture with a
// border, and the box filling much of it (not a speck).
void ExpectFramed(const GridBox& box, const CameraPlacement& placement, float aspect) {
    const CTerrainCamera camera = Placed(placement);
    float widest = 0.0f;
    for (const float x : {0.0f, box.extent}) {
        for (const float y : {box.lowest, box.highest}) {
            for (const float z : {0.0f, box.extent}) {
                const OnScreen p = Project(camera, {x, y, z}, aspect);
                EXPECT_GT(p.depth, 0.0f);
                EXPECT_LE(std::fabs(p.x), 0.95f) << x << " " << y << " " << z;
                EXPECT_LE(std::fabs(p.y), 0.95f) << x << " " << y << " " << z;
                widest = std::max({widest, std::fabs(p.x), std::fabs(p.y)});
            }
        }
    }
    EXPECT_GT(widest, 0.8f);
}

TEST(FrameGrid, SeesTheWholeBoxFromAnyHeadingAndWindowShape) {
    const GridBox box{1023.0f * 3280.0f, -200.0f, 30000.0f};
    CTerrainCamera open;  // bounds far beyond the grid
    open.minX = open.minZ = -3.0f * box.extent;
    open.maxX = open.maxZ = 4.0f * box.extent;
    struct Case {
        float yaw, aspect;
    };
    for (const Case c : {Case{0.0f, 4.0f / 3.0f}, Case{kPi / 2.0f, 4.0f / 3.0f}, Case{3.9f, 1.0f},
                         Case{0.0f, 0.5f}, Case{5.0f, 2.5f}}) {
        SCOPED_TRACE(testing::Message() << "yaw " << c.yaw << " aspect " << c.aspect);
        const CameraPlacement placement = FrameGrid(box, c.yaw, c.aspect, kFieldOfView, open);
        EXPECT_FLOAT_EQ(placement.pitch, kFramingPitch);
        EXPECT_FLOAT_EQ(placement.yaw, c.yaw);
        ExpectFramed(box, placement, c.aspect);
    }
    // Heading north, the eye stands south of the grid's middle, high above it.
    const CameraPlacement north = FrameGrid(box, 0.0f, 4.0f / 3.0f, kFieldOfView, open);
    EXPECT_NEAR(north.position.x, box.extent / 2.0f, box.extent * 1e-3f);
    EXPECT_LT(north.position.z, 0.0f);
    EXPECT_GT(north.position.y, box.extent / 2.0f);
}

TEST(FrameGrid, WithinTheGridItselfTheViewIsSteepenedUntilTheEyeFits) {
    const GridBox box{255.0f * 100.0f, 0.0f, 500.0f};
    CTerrainCamera grid;
    grid.maxX = grid.maxZ = box.extent;
    for (const float yaw : {0.0f, 0.7853982f, 3.0f}) {
        SCOPED_TRACE(yaw);
        const CameraPlacement placement = FrameGrid(box, yaw, 4.0f / 3.0f, kFieldOfView, grid);
        EXPECT_GT(placement.pitch, kFramingPitch);
        EXPECT_GE(placement.position.x, 0.0f);
        EXPECT_LE(placement.position.x, box.extent);
        EXPECT_GE(placement.position.z, 0.0f);
        EXPECT_LE(placement.position.z, box.extent);
        ExpectFramed(box, placement, 4.0f / 3.0f);
    }
}

// An n x n mesh of spacing s whose posts stand height(i, j) feet high.
TerrainMesh Mesh(int32_t n, float spacing, const std::function<int(int32_t, int32_t)>& height) {
    HeightGrid grid;
    grid.gridSide = n;
    grid.postSpacing = spacing;
    for (int32_t j = 0; j < n; ++j)
        for (int32_t i = 0; i < n; ++i) grid.elevations.push_back(static_cast<int16_t>(height(i, j)));
    TerrainMesh mesh;
    EXPECT_EQ(BuildTerrainMesh(grid, mesh), kHeightGridOk);
    return mesh;
}

// Where the posts land in the picture: the outermost on each side.
struct Spread {
    float left = 1e9f, right = -1e9f, bottom = 1e9f, top = -1e9f, nearest = 1e9f;
};
Spread SpreadOf(const TerrainMesh& mesh, const CameraPlacement& placement, float aspect) {
    Spread spread;
    for (const TerrainVertex& post : mesh.vertices) {
        const OnScreen p = Project(Placed(placement), {post.x, post.y, post.z}, aspect);
        spread.left = std::min(spread.left, p.x);
        spread.right = std::max(spread.right, p.x);
        spread.bottom = std::min(spread.bottom, p.y);
        spread.top = std::max(spread.top, p.y);
        spread.nearest = std::min(spread.nearest, p.depth);
    }
    return spread;
}

// The share of the picture the quadrilateral of the four corner posts
// leaves uncovered (the picture is 2 x 2 in these units).
float BackgroundShare(const TerrainMesh& mesh, const CameraPlacement& placement, float aspect) {
    const int32_t n = mesh.gridSide;
    const size_t corners[] = {0, static_cast<size_t>(n - 1), static_cast<size_t>(n) * static_cast<size_t>(n) - 1,
                              static_cast<size_t>(n) * static_cast<size_t>(n - 1)};
    float twiceArea = 0.0f;
    for (size_t k = 0; k < 4; ++k) {
        const TerrainVertex& a = mesh.vertices[corners[k]];
        const TerrainVertex& b = mesh.vertices[corners[(k + 1) % 4]];
        const OnScreen pa = Project(Placed(placement), {a.x, a.y, a.z}, aspect);
        const OnScreen pb = Project(Placed(placement), {b.x, b.y, b.z}, aspect);
        twiceArea += pa.x * pb.y - pb.x * pa.y;
    }
    return 1.0f - std::fabs(twiceArea) / 2.0f / 4.0f;
}

TEST(FrameGridFilling, ATheaterFillsThePictureWithEveryPostInView) {
    const float topClear = 16.0f / 300.0f;  // the hint line's band at 400 x 300
    const float clearLine = 1.0f - 2.0f * topClear;
    constexpr float kTouch = 2e-3f;  // a third of a pixel at 400 x 300
    struct Case {
        const char* what;
        TerrainMesh mesh;
        float yaw, aspect;
    };
    const Case cases[] = {
        {"flat, from the south", Mesh(65, 6000.0f, [](int32_t, int32_t) { return 0; }), 0.0f, 4.0f / 3.0f},
        // A sea floor along the near edge and a range of 30,000 ft along the
        // far one.
        {"relief, from the south",
         Mesh(65, 6000.0f, [](int32_t i, int32_t j) { return j == 0 ? -4000 : j > 56 ? 30000 - 300 * i : 200 * j; }),
         0.0f, 4.0f / 3.0f},
        {"wide window", Mesh(65, 6000.0f, [](int32_t i, int32_t j) { return (i * 37 + j * 91) % 3000; }), 0.0f,
         16.0f / 9.0f},
        {"from the west", Mesh(65, 6000.0f, [](int32_t i, int32_t) { return 100 * i; }), kPi / 2.0f, 4.0f / 3.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CameraPlacement placement = FrameGridFilling(c.mesh.vertices, c.yaw, c.aspect, kFieldOfView, topClear);
        EXPECT_FLOAT_EQ(placement.yaw, c.yaw);
        EXPECT_GT(placement.pitch, kFillingPitchLeast);
        EXPECT_LT(placement.pitch, kFillingPitchMost);
        const Spread spread = SpreadOf(c.mesh, placement, c.aspect);
        EXPECT_GT(spread.nearest, 0.0f);
        // Every post inside, touching the sides, the bottom and the line
        // below the hint line.
        EXPECT_NEAR(spread.left, -1.0f, kTouch);
        EXPECT_NEAR(spread.right, 1.0f, kTouch);
        EXPECT_NEAR(spread.bottom, -1.0f, kTouch);
        EXPECT_NEAR(spread.top, clearLine, kTouch);
        EXPECT_GE(spread.left, -1.0f - 1e-4f);
        EXPECT_LE(spread.right, 1.0f + 1e-4f);
        EXPECT_GE(spread.bottom, -1.0f - 1e-4f);
        EXPECT_LE(spread.top, clearLine + 1e-4f);
        EXPECT_LT(BackgroundShare(c.mesh, placement, c.aspect), 1.0f / 3.0f);
        // The same posts, the same view.
        const CameraPlacement again = FrameGridFilling(c.mesh.vertices, c.yaw, c.aspect, kFieldOfView, topClear);
        EXPECT_EQ(again.position.x, placement.position.x);
        EXPECT_EQ(again.position.y, placement.position.y);
        EXPECT_EQ(again.position.z, placement.position.z);
        EXPECT_EQ(again.pitch, placement.pitch);
    }
}

TEST(FrameGridFilling, FromTheSouthTheNearCornersAreThePicturesBottomCorners) {
    const TerrainMesh flat = Mesh(33, 10000.0f, [](int32_t, int32_t) { return 0; });
    const CameraPlacement placement = FrameGridFilling(flat.vertices, 0.0f, 4.0f / 3.0f, kFieldOfView, 0.05f);
    const float extent = GridExtent(flat);
    const OnScreen southWest = Project(Placed(placement), {0.0f, 0.0f, 0.0f}, 4.0f / 3.0f);
    const OnScreen southEast = Project(Placed(placement), {extent, 0.0f, 0.0f}, 4.0f / 3.0f);
    const OnScreen northWest = Project(Placed(placement), {0.0f, 0.0f, extent}, 4.0f / 3.0f);
    const OnScreen northEast = Project(Placed(placement), {extent, 0.0f, extent}, 4.0f / 3.0f);
    EXPECT_NEAR(southWest.x, -1.0f, 1e-4f);
    EXPECT_NEAR(southWest.y, -1.0f, 1e-4f);
    EXPECT_NEAR(southEast.x, 1.0f, 1e-4f);
    EXPECT_NEAR(southEast.y, -1.0f, 1e-4f);
    // The far corners on the line below the band, well inside the sides.
    EXPECT_NEAR(northWest.y, 0.9f, 1e-4f);
    EXPECT_NEAR(northEast.y, 0.9f, 1e-4f);
    EXPECT_GT(northWest.x, -0.9f);
    EXPECT_LT(northEast.x, 0.9f);
    // Over the middle of the grid's width, south of its middle.
    EXPECT_NEAR(placement.position.x, extent / 2.0f, extent * 1e-4f);
    EXPECT_LT(placement.position.z, extent / 2.0f);
}

TEST(FrameGridFilling, PicturesOfOddShapesKeepEveryPostInView) {
    const TerrainMesh hills = Mesh(33, 10000.0f, [](int32_t i, int32_t j) { return (i * j * 53) % 9000; });
    // Narrow: even looking as steeply as it goes, the grid fits its width
    // with room above.  Far wider than high (a snapshot of 8000 x 16): even
    // looking as shallowly as it goes, the grid fits its height with room
    // beside.
    struct Case {
        float aspect, pitch;
        bool widthTouched;
    };
    for (const Case c : {Case{0.5f, kFillingPitchMost, true}, Case{500.0f, kFillingPitchLeast, false}}) {
        SCOPED_TRACE(c.aspect);
        const CameraPlacement placement = FrameGridFilling(hills.vertices, 0.0f, c.aspect, kFieldOfView, 0.0f);
        EXPECT_FLOAT_EQ(placement.pitch, c.pitch);
        const Spread spread = SpreadOf(hills, placement, c.aspect);
        EXPECT_GE(spread.left, -1.0f - 1e-4f);
        EXPECT_LE(spread.right, 1.0f + 1e-4f);
        EXPECT_GE(spread.bottom, -1.0f - 1e-4f);
        EXPECT_LE(spread.top, 1.0f + 1e-4f);
        if (c.widthTouched) {
            EXPECT_NEAR(spread.right - spread.left, 2.0f, 1e-3f);
            EXPECT_NEAR(spread.bottom, -1.0f, 1e-3f);
            EXPECT_LT(spread.top, 0.95f);
        } else {
            EXPECT_NEAR(spread.top - spread.bottom, 2.0f, 1e-3f);
            EXPECT_NEAR(spread.left, -spread.right, 1e-3f);
            EXPECT_LT(spread.right, 0.95f);
        }
    }
}

TEST(DepthRange, NearPlaneStopsShortOfTheTerrainAndFarPlaneReachesPastIt) {
    const GridBox box{100000.0f, 0.0f, 8000.0f};
    // High above: the near plane half way down to the highest post.
    DepthRange high = DepthRangeFor(box, {50000.0f, 108000.0f, -50000.0f}, {0, 0, 0}, 1000.0f, 10.0f);
    EXPECT_FLOAT_EQ(high.nearPlane, 50000.0f);
    const float farthest = std::sqrt(50000.0f * 50000.0f + 108000.0f * 108000.0f + 150000.0f * 150000.0f);
    EXPECT_GT(high.farPlane, farthest);
    // Below the peaks: 1, as the viewer's own.
    EXPECT_FLOAT_EQ(DepthRangeFor(box, {10, 500, 10}, {0, 0, 0}, 1000.0f, 10.0f).nearPlane, 1.0f);
    // Never nearer than asked.
    EXPECT_FLOAT_EQ(DepthRangeFor(box, {10, 500, 10}, {0, 0, 0}, 1000.0f, 1e9f).farPlane, 1e9f);
}

}  // namespace
}  // namespace kestrel::vistaro
