// libFuzzer target: any bytes as a height-grid file.  Refused files must
// leave the mesh alone; accepted ones must give a consistent mesh whose
// ground lookup stays on the grid.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "vistaro/core/height_grid.h"
#include "vistaro/core/terrain_mesh.h"

using namespace kestrel::vistaro;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    HeightGrid grid;
    if (ParseHeightGrid(std::span<const uint8_t>(data, size), grid) != kHeightGridOk) {
        if (grid.gridSide != 0 || !grid.elevations.empty()) std::abort();
        return 0;
    }
    const size_t n = static_cast<size_t>(grid.gridSide);
    if (n < 2 || grid.elevations.size() != n * n) std::abort();

    TerrainMesh mesh;
    if (BuildTerrainMesh(grid, mesh) != kHeightGridOk) return 0;
    if (mesh.vertices.size() != n * n || mesh.IndexCount() != 6 * (n - 1) * (n - 1)) std::abort();
    for (size_t k = 0; k < mesh.IndexCount(); ++k) {
        if (mesh.IndexAt(k) >= mesh.vertices.size()) std::abort();
    }
    // Posts, cell centres and points off the grid on both sides.
    const float extent = GridExtent(mesh);
    const float probes[] = {0.0f, mesh.postSpacing * 0.5f, extent, extent * 0.37f, -extent, 2.0f * extent};
    for (float x : probes) {
        for (float z : probes) GroundHeightAt(mesh, x, z);
    }
    return 0;
}
