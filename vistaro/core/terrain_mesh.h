// The terrain as the viewer draws it: one vertex per post, two triangles per
// grid cell, normals from the elevations, and the ground-height lookup that
// the camera and the HUD use.
//
// Indices are 16-bit while every vertex fits (n x n at most 65536) and 32-bit
// beyond, so that large grids draw the right triangles instead of wrapped ones.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "vistaro/core/height_grid.h"
#include "vistaro/core/terrain_vertex.h"

namespace kestrel::vistaro {

// Largest vertex count that 16-bit indices address.
inline constexpr uint64_t kMaxVerticesForShortIndices = 65536;

class TerrainMesh {
public:
    int32_t gridSide = 0;       // n
    float postSpacing = 0.0f;   // s, feet
    std::vector<TerrainVertex> vertices;  // vertex j x n + i is post (i, j)
    std::vector<uint16_t> indices16;      // used while n x n <= 65536
    std::vector<uint32_t> indices32;      // used beyond
    float groundHeight = 0.0f;  // what the last GroundHeightAt returned
    // A mesh simplified from a finer grid, for a picture at a size where the
    // two look the same, stands for that grid: its side and spacing place
    // the sun, the far plane and the HUD's post count.  0: the mesh's own.
    int32_t sourceGridSide = 0;
    float sourcePostSpacing = 0.0f;

    int32_t ShownGridSide() const { return sourceGridSide > 0 ? sourceGridSide : gridSide; }
    float ShownPostSpacing() const { return sourceGridSide > 0 ? sourcePostSpacing : postSpacing; }

    bool UsesWideIndices() const { return !indices32.empty(); }
    size_t IndexSize() const { return UsesWideIndices() ? 4 : 2; }
    size_t IndexCount() const { return UsesWideIndices() ? indices32.size() : indices16.size(); }
    uint32_t IndexAt(size_t k) const { return UsesWideIndices() ? indices32[k] : indices16[k]; }
    size_t TriangleCount() const { return IndexCount() / 3; }
    // The index array as the device's index buffer takes it.
    std::span<const std::byte> IndexBytes() const;
    std::span<const std::byte> VertexBytes() const;
};

// h = 1 / ((n + 1) x 2): how far the texture is pulled in from every edge.
float TextureInset(int32_t gridSide);
float TextureU(int32_t column, int32_t gridSide);
float TextureV(int32_t row, int32_t gridSide);

// Fills mesh from a grid of at least 2 x 2 posts.  On failure (a grid that is
// too small or inconsistent, memory that cannot be had) mesh is left as it was.
int BuildTerrainMesh(const HeightGrid& grid, TerrainMesh& mesh);

// Reads the height-grid file at path and builds the mesh from it.
int LoadHeightGrid(const std::string& path, TerrainMesh& mesh);

// Overwrites the normals of the n x n vertices from their elevations.
// Returns false, changing nothing, when vertices holds fewer than n x n.
bool ComputeMeshNormals(std::span<TerrainVertex> vertices, int32_t gridSide, float postSpacing);

// The ground elevation under (x, z), bilinear between the four posts around
// it; also kept in mesh.groundHeight.
float GroundHeightAt(TerrainMesh& mesh, float x, float z);

// (n - 1) x s: the largest x and z on the grid.
float GridExtent(const TerrainMesh& mesh);

}  // namespace kestrel::vistaro
