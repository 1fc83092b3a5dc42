// What went wrong in a run of the terrain core's code, for one error report:
// the lines the console tools' shared code still prints as errors and
// warnings (kept by the capture), and the messages and problems the
// progress bar kept, each problem in the console tools' words.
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
