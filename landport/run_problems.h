// What went wrong in a run of the terrain core's code, for one error report:
// the lines the console tools' shared code printed as errors and warnings,
// and the messages the progress bar kept.
#pragma once

#include <string>

#include "console/console.h"
#include "landport/console_output.h"

namespace kestrel::landport {

std::string ProblemLines(const ConsoleCapture& capture, const ProgressBar& bar);

}  // namespace kestrel::landport
