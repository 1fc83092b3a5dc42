// The sun marker's sphere: its size and that every face shows outward under
// counter-clockwise culling.

#include <gtest/gtest.h>

#include <cmath>

#include "vistaro/device/sphere_mesh.h"

namespace kestrel::vistaro {
namespace {

TEST(SphereMesh, EveryTriangleFacesOutward) {
    const SphereMesh sphere = BuildSphereMesh(1000.0f, 100, 100);
    EXPECT_EQ(sphere.vertices.size(), 2u + 99u * 100u);
    EXPECT_EQ(sphere.TriangleCount(), 2u * 100u * 99u);
    for (const SphereVertex& v : sphere.vertices)
        ASSERT_NEAR(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z), 1000.0f, 0.05f);
    for (size_t k = 0; k < sphere.indices.size(); k += 3) {
        const SphereVertex& a = sphere.vertices[sphere.indices[k]];
        const SphereVertex& b = sphere.vertices[sphere.indices[k + 1]];
        const SphereVertex& c = sphere.vertices[sphere.indices[k + 2]];
        const double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
        const double vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
        const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
        // Clockwise seen from outside in left-handed coordinates, as the
        // terrain's upper side is.
        ASSERT_GT(nx * (a.x + b.x + c.x) + ny * (a.y + b.y + c.y) + nz * (a.z + b.z + c.z), 0.0) << k;
    }
}

TEST(SphereMesh, RefusesShapesItCannotBuild) {
    EXPECT_TRUE(BuildSphereMesh(1.0f, 2, 10).indices.empty());
    EXPECT_TRUE(BuildSphereMesh(1.0f, 10, 1).indices.empty());
    EXPECT_TRUE(BuildSphereMesh(1.0f, 1000, 1000).vertices.empty());  // beyond 16-bit indices
}

}  // namespace
}  // namespace kestrel::vistaro
