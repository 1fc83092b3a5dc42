// landport image import: a painted image (any raster GDAL reads, indexed or true colour) back into the palette offsets of a theater's levels, colour by colour, in one commit.
#pragma once

#include "console/environment.h"
#include "landport/command_line.h"
#include "landport/console_output.h"

namespace kestrel::landport {

// Returns the exit status (exit_status.h).
int ImportPaletteImage(const ImageImportOptions& options, const ConsoleOutput& console, const RunEnvironment& environment);

}  // namespace kestrel::landport
