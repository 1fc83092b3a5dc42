/*
 * Turns a square grid of elevations into a list of vertices and a list of triangle indices, and
 * then answers how high the ground is at a given x and z. Loading reads the file into a temporary
 * grid, sizes the arrays, fills in the vertices and indices, and computes the normals last because
 * they need the finished heights. All of this happens in a local mesh that replaces the caller's
 * at the end. Height lookups read the vertices, so they need no grid once the mesh is built.
 */
#include "vistaro/core/terrain_mesh.h"

#include <cmath>
#include <new>
#include <stdexcept>
#include <utility>

namespace kestrel::vistaro {

std::span<const std::byte> TerrainMesh::IndexBytes() const {
    if (UsesWideIndices()) return std::as_bytes(std::span<const uint32_t>(indices32));
    return std::as_bytes(std::span<const uint16_t>(indices16));
}

std::span<const std::byte> TerrainMesh::VertexBytes() const {
    return std::as_bytes(std::span<const TerrainVertex>(vertices));
}

float TextureInset(int32_t gridSide) {
    const float twiceSides = static_cast<float>(gridSide + 1) * 2.0f;
    return 1.0f / twiceSides;
}

// The first and last columns land h inside the texture's edges, with the rest spread evenly
// between. With gridSide 3, h is 1/8 and span 3/4, so the columns give 0.125, 0.5 and 0.875. A
// gridSide of 1 would divide by zero; BuildTerrainMesh turns away anything below 2.
float TextureU(int32_t column, int32_t gridSide) {
    const float h = TextureInset(gridSide);
    const float span = 1.0f - 2.0f * h;
    const float step = static_cast<float>(column) * span / static_cast<float>(gridSide - 1);
    return h + step;
}

float TextureV(int32_t row, int32_t gridSide) {
    const float h = TextureInset(gridSide);
    const float span = 1.0f - 2.0f * h;
    const float step = static_cast<float>(row) * span / static_cast<float>(gridSide - 1);
    return (1.0f - h) - step;
}

namespace {

// Two clockwise triangles per cell (seen from above with z as north), so the
// upper side of the terrain faces the viewer under counter-clockwise culling.
template <class Index>
void FillCellIndices(std::vector<Index>& indices, int32_t n) {
    // Entries are written by position, so indices must already hold six for each of the (n - 1) x
    // (n - 1) cells.
    size_t k = 0;
    for (int32_t b = 0; b + 1 < n; ++b) {
        for (int32_t a = 0; a + 1 < n; ++a) {
            // Numbers follow the vertex order, row times n plus column. With n = 3 the first cell
            // has corners 0, 1, 3 and 4, and writes 4, 1, 0 and then 4, 0, 3.
            const uint32_t sw = static_cast<uint32_t>(b) * static_cast<uint32_t>(n) + static_cast<uint32_t>(a);
            const uint32_t se = sw + 1;
            const uint32_t nw = sw + static_cast<uint32_t>(n);
            const uint32_t ne = nw + 1;
            indices[k++] = static_cast<Index>(ne);
            indices[k++] = static_cast<Index>(se);
            indices[k++] = static_cast<Index>(sw);
            indices[k++] = static_cast<Index>(ne);
            indices[k++] = static_cast<Index>(sw);
            indices[k++] = static_cast<Index>(nw);
        }
    }
}

}  // namespace

int BuildTerrainMesh(const HeightGrid& grid, TerrainMesh& mesh) {
    const int32_t n = grid.gridSide;
    if (n < 2) return kHeightGridBadSampleCount;
    const uint64_t vertexCount = static_cast<uint64_t>(n) * static_cast<uint64_t>(n);
    if (grid.elevations.size() < vertexCount) return kHeightGridMissingSamples;
    const uint64_t cells = static_cast<uint64_t>(n - 1) * static_cast<uint64_t>(n - 1);
    // Checked in 64 bits before anything is allocated. The index limit assumes 4-byte indices, and
    // the UINT32_MAX limit keeps the post numbers within the 32-bit sums of FillCellIndices.
    if (vertexCount > UINT32_MAX || cells > SIZE_MAX / 6 / sizeof(uint32_t) ||
        vertexCount > SIZE_MAX / sizeof(TerrainVertex)) {
        return kHeightGridTooLarge;
    }
    const size_t indexCount = static_cast<size_t>(cells) * 6;
    const float s = grid.postSpacing;

    TerrainMesh built;
    try {
        built.vertices.resize(static_cast<size_t>(vertexCount));
        // A side of 256 gives 65536 vertices, whose highest index, 65535, still fits 16 bits; a
        // side of 257 needs the wide array. Only one array is sized, because UsesWideIndices
        // decides by whether indices32 is empty.
        if (vertexCount > kMaxVerticesForShortIndices) {
            built.indices32.resize(indexCount);
        } else {
            built.indices16.resize(indexCount);
        }
    } catch (const std::bad_alloc&) {
        return kHeightGridOutOfMemory;
    } catch (const std::length_error&) {
        return kHeightGridTooLarge;
    }

    std::vector<float> us(static_cast<size_t>(n));
    std::vector<float> vs(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        us[static_cast<size_t>(i)] = TextureU(i, n);
        vs[static_cast<size_t>(i)] = TextureV(i, n);
    }
    for (int32_t j = 0; j < n; ++j) {
        const size_t row = static_cast<size_t>(j) * static_cast<size_t>(n);
        for (int32_t i = 0; i < n; ++i) {
            TerrainVertex& vertex = built.vertices[row + static_cast<size_t>(i)];
            vertex.x = static_cast<float>(i) * s;
            vertex.y = static_cast<float>(grid.elevations[row + static_cast<size_t>(i)]);
            vertex.z = static_cast<float>(j) * s;
            vertex.nx = 0.0f;
            vertex.ny = 1.0f;
            vertex.nz = 0.0f;
            vertex.colour = kOpaqueWhite;
            vertex.u = us[static_cast<size_t>(i)];
            vertex.v = vs[static_cast<size_t>(j)];
        }
    }
    if (vertexCount > kMaxVerticesForShortIndices) {
        FillCellIndices(built.indices32, n);
    } else {
        FillCellIndices(built.indices16, n);
    }
    ComputeMeshNormals(built.vertices, n, s);

    built.gridSide = n;
    built.postSpacing = s;
    // This replaces every field, so groundHeight also goes back to 0 until the next lookup.
    mesh = std::move(built);
    return kHeightGridOk;
}

int LoadHeightGrid(const std::string& path, TerrainMesh& mesh) {
    HeightGrid grid;
    const int result = ReadHeightGridFile(path, grid);
    if (result != kHeightGridOk) return result;
    return BuildTerrainMesh(grid, mesh);
}

bool ComputeMeshNormals(std::span<TerrainVertex> vertices, int32_t gridSide, float postSpacing) {
    const int32_t n = gridSide;
    if (n < 1) return false;
    const size_t side = static_cast<size_t>(n);
    // Dividing gives the same answer as comparing with side x side, without a product that could
    // overflow.
    if (vertices.size() / side < side) return false;
    auto height = [&](int32_t i, int32_t j) {
        return vertices[static_cast<size_t>(j) * side + static_cast<size_t>(i)].y;
    };
    // The x difference spans two cells, hence twice the spacing. With posts 10 apart, height 0 on
    // the low-x side, 20 on the high-x side and z at 0, x is -20 and rise 20, so nx is about -0.71
    // and ny 0.71.
    const float rise = 2.0f * postSpacing;
    for (int32_t j = 0; j < n; ++j) {
        for (int32_t i = 0; i < n; ++i) {
            float x = 0.0f;
            float z = 0.0f;
            // Border posts lack a neighbour on at least one side, so x and z stay 0 and the normal
            // points straight up.
            if (i != 0 && j != 0 && i != n - 1 && j != n - 1) {
                x = height(i - 1, j) - height(i + 1, j);
                z = height(i, j + 1) - height(i, j - 1);
            }
            const float length = std::sqrt(x * x + rise * rise + z * z);
            TerrainVertex& vertex = vertices[static_cast<size_t>(j) * side + static_cast<size_t>(i)];
            vertex.nx = x / length;
            vertex.ny = rise / length;
            vertex.nz = z / length;
        }
    }
    return true;
}

namespace {

// floor or ceil of a grid coordinate as a post index held within 0..n-1;
// positions off the grid (or not numbers at all) land on its edge.
int32_t HeldPostIndex(float coordinate, int32_t n) {
    // The negated comparison also catches NaN, whose conversion to int32_t would be undefined.
    if (!(coordinate > 0.0f)) return 0;
    if (coordinate >= static_cast<float>(n - 1)) return n - 1;
    return static_cast<int32_t>(coordinate);
}

}  // namespace

float GroundHeightAt(TerrainMesh& mesh, float x, float z) {
    const int32_t n = mesh.gridSide;
    if (n < 1 || mesh.vertices.size() < static_cast<size_t>(n) * static_cast<size_t>(n)) {
        mesh.groundHeight = 0.0f;
        return 0.0f;
    }
    const float fx = x / mesh.postSpacing;
    const float fz = z / mesh.postSpacing;
    const float floorX = std::floor(fx);
    const float floorZ = std::floor(fz);
    const int32_t x0 = HeldPostIndex(floorX, n);
    const int32_t x1 = HeldPostIndex(std::ceil(fx), n);
    const int32_t z0 = HeldPostIndex(floorZ, n);
    const int32_t z1 = HeldPostIndex(std::ceil(fz), n);
    auto height = [&](int32_t i, int32_t j) {
        return mesh.vertices[static_cast<size_t>(j) * static_cast<size_t>(n) + static_cast<size_t>(i)].y;
    };

    float result;
    if (x0 == x1 && z0 == z1) {
        result = height(x0, z0);
    } else {
        // The fractions weight the neighbouring posts. With spacing 10, x = 25 and z = 10 give tx
        // 0.5 and tz 0, so the result is the mean of posts (2, 1) and (3, 1). Past an edge both
        // indices on that axis name the same post, so its fraction no longer matters.
        const float tx = fx - floorX;
        const float tz = fz - floorZ;
        const float r0 = height(x0, z0) * (1.0f - tx) + height(x1, z0) * tx;
        const float r1 = height(x0, z1) * (1.0f - tx) + height(x1, z1) * tx;
        result = r0 * (1.0f - tz) + r1 * tz;
    }
    mesh.groundHeight = result;
    return result;
}

float GridExtent(const TerrainMesh& mesh) {
    return static_cast<float>(mesh.gridSide - 1) * mesh.postSpacing;
}

}  // namespace kestrel::vistaro
