/*
 * Pins down the conventions the viewer's matrices and vectors rely on: row vectors, translation in
 * the last row, depth from 0 to 1, and the direction of a positive turn.
 */
#include "vistaro/core/viewer_math.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kestrel::vistaro {
namespace {

TEST(ViewerMath, RowVectorsApplyTheLeftMatrixFirst) {
    const Matrix4 moveThenMove = Matrix4::Translation(1, 2, 3) * Matrix4::Translation(10, 20, 30);
    const Vector3 p = TransformPoint({0.5f, 0, 0}, moveThenMove);
    // Exact comparison is fine here, as these small sums have no rounding in float.
    EXPECT_EQ(p.x, 11.5f);
    EXPECT_EQ(p.y, 22.0f);
    EXPECT_EQ(p.z, 33.0f);
    const Matrix4 same = Matrix4::Identity() * Matrix4::Translation(4, 5, 6);
    EXPECT_EQ(same.m[3][0], 4.0f);
    EXPECT_EQ(same.m[3][3], 1.0f);
}

TEST(ViewerMath, PerspectiveMapsNearAndFarToDepthZeroAndOne) {
    const float fieldOfView = 3.1415927f / 4;
    const Matrix4 projection = Matrix4::PerspectiveFov(fieldOfView, 800.0f / 600.0f, 1.0f, 18000.0f);
    EXPECT_NEAR(TransformPoint({0, 0, 1}, projection).z, 0.0f, 1e-6f);
    EXPECT_NEAR(TransformPoint({0, 0, 18000}, projection).z, 1.0f, 1e-5f);
    // A point on the upper edge of the field of view lands on y = 1.
    const float z = 100.0f;
    EXPECT_NEAR(TransformPoint({0, z * std::tan(fieldOfView / 2), z}, projection).y, 1.0f, 1e-5f);
    // The horizontal edge is wider by the aspect ratio, so x is scaled by 800 / 600 to land on 1.
    EXPECT_NEAR(TransformPoint({z * std::tan(fieldOfView / 2) * 800.0f / 600.0f, 0, z}, projection).x, 1.0f, 1e-5f);
}

TEST(ViewerMath, RotationAndNormalisation) {
    // A quarter turn about +y takes +z to +x; the opposite sense would give -1.
    const Vector3 turned = RotateAbout({0, 0, 1}, {0, 1, 0}, 3.1415927f / 2);
    EXPECT_NEAR(turned.x, 1.0f, 1e-6f);
    EXPECT_NEAR(turned.z, 0.0f, 1e-6f);
    const Vector3 unit = Normalize({3, 0, 4});
    EXPECT_FLOAT_EQ(unit.x, 0.6f);
    EXPECT_FLOAT_EQ(unit.z, 0.8f);
    // A zero vector has no direction. It must come back as zero, not as the NaN that dividing by
    // its length would give.
    const Vector3 zero = Normalize({0, 0, 0});
    EXPECT_EQ(zero.x, 0.0f);
}

}  // namespace
}  // namespace kestrel::vistaro
