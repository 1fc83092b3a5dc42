#include "console/run_report.h"

namespace kestrel {

// A Windows exit code is 32 bits wide: the error number leaves whole.
int ExitStatusForErrorNumber(int32_t errorNumber) { return errorNumber; }

}  // namespace kestrel
