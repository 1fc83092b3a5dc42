// Raw grids: headerless squares of little-endian integers, row 0 (the
// southern edge) first, each row from column 0 (the western edge).  The
// raw elevation grid holds signed 16-bit elevations in feet, the
// tile-offset grid 32-bit tile numbers.
//
// Accepts a file of any size: the width is the integer square root of the
// number of whole elements in it, and bytes beyond that square are ignored.
// Refuses (a result code, never zeros) a file that is not a regular file,
// that cannot be read whole, or whose grid cannot be allocated.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "formats/level_buffer.h"

namespace kestrel {

class ReadOnlyFile;

struct ElevationGrid {
    LevelArray<int16_t> values;  // width x width, row 0 first
    int32_t width = 0;
};

struct TileOffsetGrid {
    LevelArray<int32_t> values;  // width x width, row 0 first
    int32_t width = 0;
};

// The width of the square grid of elementBytes-sized values that a file of
// size bytes holds: floor(sqrt(floor(size / elementBytes))), exactly; 0 for
// a size below one element (or a negative size, as for a missing file).
int32_t RawGridWidthForSize(int64_t size, int32_t elementBytes);

// Makes room for width x width values; false (values empty) when the memory
// cannot be had.
bool AllocateRawGrid(int32_t width, LevelArray<int16_t>& values);
bool AllocateRawGrid(int32_t width, LevelArray<int32_t>& values);

// Fills the allocated values from the start of the open file; false (values
// emptied) when the file ends early or a read fails.
bool ReadRawGrid(ReadOnlyFile& file, LevelArray<int16_t>& values);
bool ReadRawGrid(ReadOnlyFile& file, LevelArray<int32_t>& values);

// The file bytes of a raw elevation grid.
std::vector<uint8_t> EncodeElevationGrid(std::span<const int16_t> values);

}  // namespace kestrel
