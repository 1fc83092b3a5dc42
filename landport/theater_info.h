// landport info: what a theater holds, in a few lines.
#pragma once

#include "console/environment.h"
#include "landport/command_line.h"
#include "landport/console_output.h"

namespace kestrel::landport {

// Returns the exit status (exit_status.h).
int PrintTheaterInfo(const InfoOptions& options, const ConsoleOutput& console, const RunEnvironment& environment);

}  // namespace kestrel::landport
