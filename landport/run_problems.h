// What went wrong in a run of the terrain core's code, for one error report:
// the lines the console tools' shared code printed as errors and warnings,
// and the messages the progress bar kept.
#pragma once

#include <string>

#include "console/console.h"
#include "landport/console_output.h"

namespace kestrel::landport {

std::string ProblemLines(const ConsoleCapture& capture, const ProgressBar& bar);

// What the recovery of an interrupted earlier run printed, as a "Note: "
// line ("" when there was nothing to recover); the capture is cleared.
std::string RecoveryNote(ConsoleCapture& capture);

}  // namespace kestrel::landport
