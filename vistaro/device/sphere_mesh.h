// A sphere about the origin as a list of positions with normals and a
// triangle list, for the sun marker.  Slices run round the z axis, stacks
// from +z to -z; every triangle runs clockwise seen from outside, so the
// outside is the front under counter-clockwise culling.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kestrel::vistaro {

// Vertex format position and normal (0x012), 24 bytes.
struct SphereVertex {
    float x, y, z;
    float nx, ny, nz;
};
static_assert(sizeof(SphereVertex) == 24);

inline constexpr uint32_t kSphereVertexFormat = 0x012;

struct SphereMesh {
    std::vector<SphereVertex> vertices;
    std::vector<uint16_t> indices;

    uint32_t TriangleCount() const { return static_cast<uint32_t>(indices.size() / 3); }
    std::span<const std::byte> VertexBytes() const { return std::as_bytes(std::span(vertices)); }
    std::span<const std::byte> IndexBytes() const { return std::as_bytes(std::span(indices)); }
};

// slices at least 3, stacks at least 2, and few enough that 16-bit indices
// address every vertex; an empty mesh otherwise.
SphereMesh BuildSphereMesh(float radius, int slices, int stacks);

}  // namespace kestrel::vistaro
