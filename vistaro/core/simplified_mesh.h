// A coarser mesh of a large grid for a picture of a given size: where the
// grid has many more posts across than the picture has pixels, a mesh of
// about two posts a pixel, over the same extent and with the same texture
// placement, gives the same picture for a fraction of the drawing.
#pragma once

#include <cstdint>

#include "vistaro/core/height_grid.h"
#include "vistaro/core/terrain_mesh.h"

namespace kestrel::vistaro {

// The grid side a picture of width x height pixels needs: two posts a pixel
// across its larger side.
int32_t GridSideForPicture(int width, int height);

// The grid resampled to side posts (bilinear, at the posts' own places), its
// spacing widened so that it covers the same extent.  side must be at least
// 2 and at most the grid's.
HeightGrid ResampleGrid(const HeightGrid& grid, int32_t side);

// The mesh of the grid when it is at most largestSide posts wide; else the
// mesh of the grid resampled to largestSide posts, which stands for the grid
// (sourceGridSide and sourcePostSpacing) and lays the texture exactly where
// the full mesh would.  Result codes as BuildTerrainMesh's.
int BuildMeshForPicture(const HeightGrid& grid, int32_t largestSide, TerrainMesh& mesh);

}  // namespace kestrel::vistaro
