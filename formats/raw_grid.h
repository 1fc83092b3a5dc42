// Raw grids: headerless squares of little-endian integers, row 0 (the
// southern edge) first, each row from column 0 (the western edge).  The
// raw elevation grid holds signed 16-bit elevations in feet, the
// tile-offset grid 32-bit tile numbers.
//
// A file of any size holds a grid: the width is the integer square root of
// the number of whole elements in it, and bytes beyond that square are
// ignored.  Opening and reading a grid file, with a reader's limits, is
// ReadRawGridFile's (core/raw_grid_file.h); here are the format's rules.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace kestrel {

// The width of the square grid of elementBytes-sized values that a file of
// size bytes holds: floor(sqrt(floor(size / elementBytes))), exactly; 0 for
// a size below one element (or a negative size, as for a missing file).
int32_t RawGridWidthForSize(int64_t size, int32_t elementBytes);

// Puts values that hold a grid's bytes as they stand in the file into host
// order, in place.  A reader reads the file straight into its values, so
// that a grid of hundreds of MB is never held twice; on a little-endian
// machine there is nothing to do.
void RawGridValuesToHostOrder(std::span<int16_t> values);
void RawGridValuesToHostOrder(std::span<int32_t> values);

// The file bytes of a raw elevation grid.
std::vector<uint8_t> EncodeElevationGrid(std::span<const int16_t> values);

}  // namespace kestrel
