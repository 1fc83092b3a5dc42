// landport elevation vrt: a VRT through which GDAL opens a raw Theater.e* file of Landtweak the right way up.
#pragma once

#include "console/environment.h"
#include "landport/command_line.h"
#include "landport/console_output.h"

namespace kestrel::landport {

// Returns the exit status (exit_status.h).
int WriteComponentVrt(const ComponentVrtOptions& options, const ConsoleOutput& console, const RunEnvironment& environment);

}  // namespace kestrel::landport
