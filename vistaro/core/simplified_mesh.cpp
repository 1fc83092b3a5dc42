#include "vistaro/core/simplified_mesh.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace kestrel::vistaro {

int32_t GridSideForPicture(int width, int height) { return 2 * std::max({width, height, 1}) + 1; }

HeightGrid ResampleGrid(const HeightGrid& grid, int32_t side) {
    const int32_t n = grid.gridSide;
    HeightGrid coarse;
    coarse.gridSide = side;
    // The same extent, (n - 1) x s, over side - 1 cells.
    coarse.postSpacing = static_cast<float>(static_cast<double>(grid.postSpacing) * (n - 1) / (side - 1));
    coarse.elevations.resize(static_cast<size_t>(side) * static_cast<size_t>(side));
    const double step = static_cast<double>(n - 1) / (side - 1);
    // Where each coarse post falls between two fine ones.
    std::vector<int32_t> first(static_cast<size_t>(side));
    std::vector<double> fraction(static_cast<size_t>(side));
    for (int32_t k = 0; k < side; ++k) {
        const double at = std::min(static_cast<double>(n - 1), k * step);
        first[static_cast<size_t>(k)] = std::min(n - 2, static_cast<int32_t>(at));
        fraction[static_cast<size_t>(k)] = at - first[static_cast<size_t>(k)];
    }
    const auto height = [&](int32_t i, int32_t j) {
        return static_cast<double>(grid.elevations[static_cast<size_t>(j) * static_cast<size_t>(n) + static_cast<size_t>(i)]);
    };
    for (int32_t j = 0; j < side; ++j) {
        const int32_t j0 = first[static_cast<size_t>(j)];
        const double tz = fraction[static_cast<size_t>(j)];
        for (int32_t i = 0; i < side; ++i) {
            const int32_t i0 = first[static_cast<size_t>(i)];
            const double tx = fraction[static_cast<size_t>(i)];
            const double south = height(i0, j0) * (1 - tx) + height(i0 + 1, j0) * tx;
            const double north = height(i0, j0 + 1) * (1 - tx) + height(i0 + 1, j0 + 1) * tx;
            coarse.elevations[static_cast<size_t>(j) * static_cast<size_t>(side) + static_cast<size_t>(i)] =
                static_cast<int16_t>(std::lround(south * (1 - tz) + north * tz));
        }
    }
    return coarse;
}

int BuildMeshForPicture(const HeightGrid& grid, int32_t largestSide, TerrainMesh& mesh) {
    const int32_t n = grid.gridSide;
    if (n <= largestSide || largestSide < 2 ||
        grid.elevations.size() < static_cast<size_t>(n) * static_cast<size_t>(n)) {
        return BuildTerrainMesh(grid, mesh);
    }
    HeightGrid coarse;
    try {
        coarse = ResampleGrid(grid, largestSide);
    } catch (const std::bad_alloc&) {
        return kHeightGridOutOfMemory;
    }
    TerrainMesh built;
    if (const int result = BuildTerrainMesh(coarse, built); result != kHeightGridOk) return result;
    // The texture as the full mesh lays it: inset by half a texel of the
    // full grid's texture, not of the coarse one's.
    const int32_t m = largestSide;
    const float inset = TextureInset(n);
    const float span = 1.0f - 2.0f * inset;
    for (int32_t j = 0; j < m; ++j) {
        for (int32_t i = 0; i < m; ++i) {
            TerrainVertex& vertex = built.vertices[static_cast<size_t>(j) * static_cast<size_t>(m) + static_cast<size_t>(i)];
            vertex.u = inset + static_cast<float>(i) * span / static_cast<float>(m - 1);
            vertex.v = (1.0f - inset) - static_cast<float>(j) * span / static_cast<float>(m - 1);
        }
    }
    built.sourceGridSide = n;
    built.sourcePostSpacing = grid.postSpacing;
    mesh = std::move(built);
    return kHeightGridOk;
}

}  // namespace kestrel::vistaro
