// landport fartiles export: the far tiles of texture/Fartiles.dds and FartilesN.dds as PNG atlases with a CSV of their places, or as standard DDS files.
#pragma once

#include "console/environment.h"
#include "landport/command_line.h"
#include "landport/console_output.h"

namespace kestrel::landport {

// Returns the exit status (exit_status.h).
int ExportFartiles(const FartilesExportOptions& options, const ConsoleOutput& console, const RunEnvironment& environment);

}  // namespace kestrel::landport
