// One vertex of the terrain mesh, laid out exactly as the vertex stream the
// graphics device reads: position, normal, diffuse colour, one pair of
// texture coordinates (flexible vertex format 0x152).
#pragma once

#include <cstddef>
#include <cstdint>

namespace kestrel::vistaro {

inline constexpr uint32_t kTerrainVertexFormat = 0x152;
inline constexpr uint32_t kOpaqueWhite = 0xFFFFFFFF;

struct TerrainVertex {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float nx = 0.0f;
    float ny = 1.0f;
    float nz = 0.0f;
    uint32_t colour = kOpaqueWhite;  // ARGB
    float u = 0.0f;
    float v = 0.0f;
};

inline constexpr size_t kTerrainVertexSize = 36;

static_assert(sizeof(TerrainVertex) == kTerrainVertexSize, "the device reads 36-byte vertices");
static_assert(offsetof(TerrainVertex, x) == 0);
static_assert(offsetof(TerrainVertex, y) == 4);
static_assert(offsetof(TerrainVertex, z) == 8);
static_assert(offsetof(TerrainVertex, nx) == 12);
static_assert(offsetof(TerrainVertex, ny) == 16);
static_assert(offsetof(TerrainVertex, nz) == 20);
static_assert(offsetof(TerrainVertex, colour) == 24);
static_assert(offsetof(TerrainVertex, u) == 28);
static_assert(offsetof(TerrainVertex, v) == 32);

}  // namespace kestrel::vistaro
