// libFuzzer target: any bytes as a height-grid file.  Refused files must
// leave the mesh alone; accepted ones must give a consistent mesh whose
// ground lookup stays on the grid.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <span>
#include <vector>

#include "formats/byte_order.h"
#include "fuzz/fuzz_support.h"
#include "vistaro/core/height_grid.h"
#include "vistaro/core/terrain_mesh.h"

using namespace kestrel::vistaro;

namespace {

// A sample count, the post spacing as a float's bits, and the elevations.
std::vector<uint8_t> GridFile(uint32_t count, uint32_t spacingBits, std::initializer_list<int16_t> elevations) {
    std::vector<uint8_t> file;
    kestrel::AppendLE32(file, count);
    kestrel::AppendLE32(file, spacingBits);
    for (const int16_t elevation : elevations) kestrel::AppendLE16(file, static_cast<uint16_t>(elevation));
    return file;
}

// 2 x 2 and 3 x 3 grids (spacing 1.0 and 100.0), and a count of 10: a 3 x 3
// grid with a sample to spare, spaced -2.5.
void WriteSeeds(kestrel::fuzz::Seeds& seeds) {
    seeds.Add("two", GridFile(4, 0x3F800000, {1, 2, 3, 4}));
    seeds.Add("three", GridFile(9, 0x42C80000, {0, 1, 2, 3, 4, 5, -6, 32767, -32768}));
    seeds.Add("ten", GridFile(10, 0xC0200000, {9, 8, 7, 6, 5, 4, 3, 2, 1, 99}));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kestrel::fuzz::WriteSeedsIfAsked(WriteSeeds);
    return 0;
}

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
