// Commands t and i: the palette-offset image of each level written out with
// the theater palette, and one level-2-sized image read back into every level
// with its palette put into Theater.map.
#pragma once

#include <cstdint>
#include <string>

#include "core/result.h"
#include "core/tga_image.h"
#include "core/theater_level.h"
#include "core/theater_palette.h"
#include "landtweak/run_options.h"

namespace kestrel::landtweak {

// What the two commands keep for the whole run.
struct ImageCommandState {
    TheaterPalette theaterPalette{};  // read once when t is set
    TGAImageClass importImage;        // loaded once when i is set
    int levelsImported = 0;           // levels saved with the image's palette offsets
};

// Preparation of t: reads the theater palette from TERRAINDIR.
void PrepareTargaExport(const RunOptions& options, ImageCommandState& state, const RunContext& run);

// Preparation of i: loads TGA_FILE and checks that Theater.map can take its
// palette, before any level changes.  When either cannot be used, i is
// switched off; if other work remains the code (the load code, or 256 for
// the map) is added, else the run ends with it alone (the problem returned
// carries it).
Result<int32_t> PrepareTargaImport(RunOptions& options, ImageCommandState& state, const RunContext& run);

// Command t on one level.  Ends the run, after reporting the problem, when
// the export image cannot be created; a failed write adds its code.  (The
// level pass imports the image into each level.)
Result<int32_t> ExportLevelImage(const RunOptions& options, const ImageCommandState& state, const TheaterLClass& level,
                                 const RunContext& run);

// Finishing step of i: writes the image's palette into Theater.map, but only
// when some level was saved with the image's palette offsets: otherwise the
// old offsets would index the new colours.  Returns what the write adds to
// the error number.
int32_t FinishTargaImport(const RunOptions& options, const ImageCommandState& state, const RunContext& run);

}  // namespace kestrel::landtweak
