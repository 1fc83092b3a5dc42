#include "vistaro/core/terrain_framing.h"

#include <gtest/gtest.h>

#include <cmath>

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
