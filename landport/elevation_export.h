// landport elevation export: a level's elevations as a raster GDAL writes (GeoTIFF, 16-bit PNG, ASCII grid), north up, georeferenced by the theater's record.
#pragma once

#include "console/environment.h"
#include "landport/command_line.h"
#include "landport/console_output.h"

namespace kestrel::landport {

// Returns the exit status (exit_status.h).
int ExportElevation(const ElevationExportOptions& options, const ConsoleOutput& console, const RunEnvironment& environment);

}  // namespace kestrel::landport
