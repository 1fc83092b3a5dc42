// The inputs of a build, read and checked before anything is written: the
// level-2 tile-offset grid (int32) and the level-0 elevation grid (int16),
// square, little-endian, row 0 first, width from the file size; and the
// checks that the tile numbers name entries of both master far-tile files.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "core/raw_grid_file.h"
#include "core/run_context.h"

namespace kestrel::landsmith {

// The tile-offset width must be a multiple of this, so that level 5
// (an eighth of it) is a whole number of 16-post blocks.
inline constexpr int32_t kTileOffsetWidthStep = 128;

// What they find is reported through run (messages, and a problem for
// memory that cannot be had).
//
// Step and check of each grid: width from the size, the reading line
// ("Reading Tile Offset Data file (MapWidth %d)...\n" or "Reading Elevation
// Data file (MapWidth %d)...\n"), the grid, "Done\n".  A missing or empty
// file, a width the build cannot use (elevation: not 4 x tileWidth), or a
// file that cannot be read whole reports why and returns kErrorBuildInput;
// memory that cannot be had returns kAllocateNoMemory.
int32_t ReadTileOffsetGrid(const std::string& path, TileOffsetGrid& grid, const RunContext& run);
int32_t ReadElevationGrid(const std::string& path, int32_t tileWidth, ElevationGrid& grid, const RunContext& run);

// Every tile number must be 0 or more and have a whole entry of E^2 bytes
// in both master files.  Reports the first problem and returns
// kErrorBuildInput, or 0.
int32_t CheckTileNumbers(std::span<const int32_t> tiles, int32_t gridWidth, const std::string& tileOffsetPath,
                         const std::string& dayMasterPath, const std::string& nightMasterPath, int32_t farTileSize,
                         const RunContext& run);

// True when path names a folder (matched without regard to case).
bool FolderExists(const std::string& path);

}  // namespace kestrel::landsmith
