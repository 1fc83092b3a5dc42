/*
 * Checks the camera from its angles through its bounded moves to the view matrix. Angles are in
 * radians and are wrapped as they are added; moves change the position and then hold it to the
 * grid and the ground floor set in the camera's public fields. BuildViewMatrix turns the angles
 * into the look, right and up vectors as well as the matrix, so tests that read those vectors call
 * it first.
 */
#include "vistaro/core/terrain_camera.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kestrel::vistaro {
namespace {

TEST(WrapAngle, BringsAnglesIntoOneTurn) {
    struct Case {
        float angle, expected;
    };
    // The range is closed at both ends: a full turn stays as it is, while minus a full turn
    // becomes 0. The expected values repeat the subtraction one turn at a time, because the
    // comparison is exact and a single subtraction of three turns could round differently.
    const Case cases[] = {
        {6.2f + 0.1f, (6.2f + 0.1f) - kTwoPi},
        {0.05f - 0.1f, (0.05f - 0.1f) + kTwoPi},
        {kTwoPi, kTwoPi},
        {0.0f, 0.0f},
        {1.5f, 1.5f},
        {3.0f * kTwoPi + 1.0f, ((3.0f * kTwoPi + 1.0f) - kTwoPi - kTwoPi) - kTwoPi},
        {-kTwoPi, 0.0f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WrapAngle(c.angle), c.expected) << c.angle;
    }
    // 6.2 + 0.1 is 6.3 - 2 pi; 0.05 - 0.1 is 2 pi - 0.05.
    EXPECT_NEAR(WrapAngle(6.2f + 0.1f), 6.3f - kTwoPi, 1e-6f);
    EXPECT_NEAR(WrapAngle(0.05f - 0.1f), kTwoPi - 0.05f, 1e-6f);
}

TEST(WrapAngle, ExtremeValuesEndInRange) {
    // At 1e12 neighbouring floats lie 65536 apart, so taking off one turn changes nothing and a
    // plain subtraction loop would never end. The infinities must also come out as numbers, since
    // NaN fails both comparisons below.
    for (float angle : {1e12f, -1e12f, 3e38f, INFINITY, -INFINITY}) {
        const float wrapped = WrapAngle(angle);
        EXPECT_GE(wrapped, 0.0f) << angle;
        EXPECT_LE(wrapped, kTwoPi) << angle;
    }
}

TEST(TerrainCamera, AddsWrapAndResetKeepsHeading) {
    CTerrainCamera camera;
    camera.AddYaw(0.05f);
    camera.AddYaw(-0.1f);
    EXPECT_NEAR(camera.yaw, kTwoPi - 0.05f, 1e-6f);
    camera.AddPitch(-0.2f);
    camera.AddRoll(7.0f);
    EXPECT_NEAR(camera.pitch, kTwoPi - 0.2f, 1e-6f);
    EXPECT_NEAR(camera.roll, 7.0f - kTwoPi, 1e-6f);
    camera.ResetPitchRoll();
    EXPECT_EQ(camera.pitch, 0.0f);
    EXPECT_EQ(camera.roll, 0.0f);
    EXPECT_NEAR(camera.yaw, kTwoPi - 0.05f, 1e-6f);
}

// Starts at height 500 over a 1000 by 2000 area with the floor at 150. The tests rely on the lower
// x and z bounds being 0, which are not set here.
CTerrainCamera BoundedCamera() {
    CTerrainCamera camera({0.0f, 500.0f, 0.0f});
    camera.maxX = 1000.0f;
    camera.maxZ = 2000.0f;
    camera.minAltitude = 150.0f;
    return camera;
}

// Yaw is 0 throughout, so MoveRight acts on x alone and MoveForward on z alone. A move past a
// bound stops on it instead of being refused: 10 + 5000 ends at 2000.
TEST(TerrainCamera, MovesStayOnTheGridAndAboveTheGround) {
    CTerrainCamera camera = BoundedCamera();
    camera.position = {10.0f, 500.0f, 10.0f};
    camera.MoveRight(-15.0f);  // x = -5
    EXPECT_EQ(camera.position.x, 0.0f);
    camera.MoveForward(5000.0f);  // z beyond maxZ
    EXPECT_EQ(camera.position.z, 2000.0f);
    camera.MoveRight(3000.0f);
    EXPECT_EQ(camera.position.x, 1000.0f);
    camera.MoveForward(-9999.0f);
    EXPECT_EQ(camera.position.z, 0.0f);
    camera.MoveUp(1e6f);  // no ceiling
    EXPECT_EQ(camera.position.y, 500.0f + 1e6f);
    camera.MoveUp(-2e6f);
    EXPECT_EQ(camera.position.y, 150.0f);
    camera.MoveUp(-10.0f);  // flying at the floor with END held
    EXPECT_EQ(camera.position.y, 150.0f);
}

TEST(TerrainCamera, WalkingPinsTheEyeAndFlyingKeepsIt) {
    CTerrainCamera camera = BoundedCamera();
    camera.walkMode = true;
    camera.MoveUp(400.0f);
    EXPECT_EQ(camera.position.y, 150.0f);
    camera.minAltitude = 90.0f;
    // A move of zero length still applies the height rule, so a changed floor takes effect without
    // real motion. Walking follows the floor down to 90; flying, further below, stays at 90 when
    // the floor drops to 10.
    camera.MoveForward(0.0f);
    EXPECT_EQ(camera.position.y, 90.0f);
    camera.walkMode = false;
    camera.minAltitude = 10.0f;
    camera.MoveForward(0.0f);
    EXPECT_EQ(camera.position.y, 90.0f);
}

TEST(TerrainCamera, LevelViewIsIdentityWithTheEyeInTheLastRow) {
    CTerrainCamera camera({0.0f, 500.0f, 0.0f});
    const Matrix4 view = camera.BuildViewMatrix();
    // Points are row vectors, so the translation sits in the last row, as the eye position
    // negated.
    const float expected[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, -500, 0, 1}};
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            EXPECT_EQ(view.m[row][column], expected[row][column]) << row << "," << column;
        }
    }
}

void ExpectNear(Vector3 actual, Vector3 expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-6f);
    EXPECT_NEAR(actual.y, expected.y, 1e-6f);
    EXPECT_NEAR(actual.z, expected.z, 1e-6f);
}

TEST(TerrainCamera, AnglesTurnLowerAndBankTheView) {
    CTerrainCamera camera;
    camera.yaw = kPi / 2;
    // The returned matrix is dropped; the call is made to refresh look, right and up. Each case
    // puts the previous angle back to 0 so that one rotation is seen alone.
    camera.BuildViewMatrix();
    ExpectNear(camera.look, {1, 0, 0});  // from +z toward +x
    ExpectNear(camera.right, {0, 0, -1});
    ExpectNear(camera.up, {0, 1, 0});

    camera.yaw = 0.0f;
    camera.pitch = 0.5f;
    camera.BuildViewMatrix();
    ExpectNear(camera.look, {0, -std::sin(0.5f), std::cos(0.5f)});  // lowered
    ExpectNear(camera.up, {0, std::cos(0.5f), std::sin(0.5f)});

    camera.pitch = 0.0f;
    camera.roll = 0.5f;
    camera.BuildViewMatrix();
    ExpectNear(camera.right, {std::cos(0.5f), std::sin(0.5f), 0});  // right side raised
    ExpectNear(camera.look, {0, 0, 1});
}

TEST(TerrainCamera, ViewMatrixPutsTheEyeAtTheOriginLookingDownZ) {
    CTerrainCamera camera({300.0f, 700.0f, 100.0f});
    camera.yaw = 0.7f;
    camera.pitch = 0.3f;
    camera.roll = 1.1f;
    const Matrix4 view = camera.BuildViewMatrix();
    ExpectNear(TransformPoint(camera.position, view), {0, 0, 0});
    // look and up are current only because the matrix was built after the angles were set. The
    // wider tolerance allows for float rounding at coordinates in the hundreds.
    const Vector3 ahead = camera.position + camera.look * 10.0f;
    const Vector3 seen = TransformPoint(ahead, view);
    EXPECT_NEAR(seen.x, 0.0f, 1e-3f);
    EXPECT_NEAR(seen.y, 0.0f, 1e-3f);
    EXPECT_NEAR(seen.z, 10.0f, 1e-3f);
    const Vector3 above = TransformPoint(camera.position + camera.up * 4.0f, view);
    EXPECT_NEAR(above.y, 4.0f, 1e-3f);
}

}  // namespace
}  // namespace kestrel::vistaro
