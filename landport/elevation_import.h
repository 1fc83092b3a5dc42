// landport elevation import: a raster into a theater's every level, with
// normals and THEATER.MEA, through Landtweak's own commands e, m and n, in
// one commit with the georeference record.
#pragma once

#include "console/environment.h"
#include "landport/command_line.h"
#include "landport/console_output.h"

namespace kestrel::landport {

// Returns the exit status (exit_status.h).
int ImportElevation(const ElevationImportOptions& options, const ConsoleOutput& console, const RunEnvironment& environment);

}  // namespace kestrel::landport
