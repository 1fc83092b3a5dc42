// The arithmetic of far tiles, on arrays only: the key of a post from the
// next finer level's grid, and the E x E image put together from the four
// E/2 x E/2 quadrant images of its key.
#pragma once

#include <cstdint>
#include <span>

#include "landsmith/far_tile_table.h"

namespace kestrel::landsmith {

// The key of post (column, row) of a level whose finer source grid has
// sourceWidth values per row (twice the level's width).  subtract is taken
// from each of the four values (the level-4 base, for level 5).
FarTileKey FarTileKeyAt(std::span<const int32_t> source, int32_t sourceWidth, int32_t column, int32_t row,
                        int32_t subtract);

// Puts the four quadrants (each (edge/2)^2 pixels of 4 bytes) into tile
// (edge^2 pixels), first row first: the first half of the rows holds t2 on
// the left and t3 on the right, the second half t0 and t1.  The source row
// 2r + 1 lies north of row 2r, so the tile has north at its first row.
void AssembleFarTile(std::span<const uint8_t> q0, std::span<const uint8_t> q1, std::span<const uint8_t> q2,
                     std::span<const uint8_t> q3, int32_t edge, std::span<uint8_t> tile);

}  // namespace kestrel::landsmith
