// landport image export: a level's palette offsets as an indexed PNG, TGA or BMP with the theater's palette, north up, for paint programs.
#pragma once

#include "console/environment.h"
#include "landport/command_line.h"
#include "landport/console_output.h"

namespace kestrel::landport {

// Returns the exit status (exit_status.h).
int ExportPaletteImage(const ImageExportOptions& options, const ConsoleOutput& console, const RunEnvironment& environment);

}  // namespace kestrel::landport
