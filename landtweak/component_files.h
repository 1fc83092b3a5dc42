// Terrain component files: one plain file per post component of a
// level, and the raw elevation file that command e reads.
//
// Every file is a headerless grid of the level's width W, row 0 (the lower
// edge) first, little-endian:
//   Theater.t<d>   tile offsets, int32          4 x W x W bytes
//   Theater.e<d>   elevations, int16            2 x W x W bytes
//   Theater.p<d>   palette offsets, uint8           W x W bytes
//   Theater.1x<d>  normal theta, uint8              W x W bytes
//   Theater.2x<d>  normal phi, uint8                W x W bytes
//   Theater.xx<d>  theta and phi of each post   2 x W x W bytes
// Accepted on import: a file whose size passes the width check
// (integer part of the single-precision square root of size / element size
// equals W) and that holds at least the bytes of the table; the bytes beyond
// them are ignored.  Refused, with the level left as it was: a missing file,
// a wrong size, and a file that turns out shorter when it is read.
//
// Raw elevation file: int16 grid of width trunc(sqrt(size / 2)) (double
// precision); bytes beyond the largest square grid are ignored.
#pragma once

#include <cstdint>
#include <string>

#include "core/raw_grid_file.h"
#include "core/theater_level.h"
#include "landtweak/run_options.h"

namespace kestrel::landtweak {

// The file name of a component of level lod: "Theater.t0", "Theater.xx3", ...
std::string ComponentFileName(Component component, int32_t lod);

// The size the component file of a level of the given width must have.
int64_t ComponentFileBytes(Component component, int32_t width);

// The width that the import size check derives from a file size:
// the integer part of the single-precision square root of size / 4 (t),
// size / 2 (e and x) or size (p, 1 and 2).
int64_t ComponentWidthForSize(Component component, int64_t fileSize);

// Writes one component of the loaded level into folder.  Returns the amount
// for the error number: 0, or 256 when the file cannot be written (an old
// file of that name then stays as it was).
int32_t ExportComponent(const TheaterLClass& level, Component component, const std::string& folder,
                        const RunContext& run = {});

// Reads one component file from folder into the loaded level and sets its
// `modified` flag.  Returns 0, or 256 when the file is missing, has the wrong
// size or cannot be read whole (a problem through run, with the line the
// tool prints for it); the level is then unchanged.
int32_t ImportComponent(TheaterLClass& level, Component component, const std::string& folder,
                        const RunContext& run = {});

// Commands x and r for one level: every selected component in the order t,
// e, p, 1, 2, x, into OUT_DIR or from IN_DIR, adding up their amounts.
int32_t ExportSelectedComponents(const TheaterLClass& level, const RunOptions& options, const RunContext& run);
int32_t ImportSelectedComponents(TheaterLClass& level, const RunOptions& options, const RunContext& run);

enum class ElevationFileResult {
    kRead,        // the grid and its width are filled
    kNoMemory,    // the grid could not be reserved; nothing was reported
    kReadFailed,  // the file ended early or could not be read; a problem
                  // naming it was reported and the grid is empty
};

// The raw elevation grid of ELV_FILE: width from the file size (0 for a missing
// file, which reads as an empty grid), "Reading Elevation Data file
// (MapWidth %d)...\n", the grid, "Done\n", all said through run.
ElevationFileResult ReadElevationFile(const std::string& path, ElevationGrid& grid, const RunContext& run = {});

}  // namespace kestrel::landtweak
