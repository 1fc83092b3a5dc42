#include "console/run_report.h"

namespace kestrel {

// Only the low 8 bits of a status reach the parent: 0x100 would read as
// success, so every number that does not fit leaves as one non-zero value.
int ExitStatusForErrorNumber(int32_t errorNumber) {
    if (errorNumber == 0) return 0;
    if (errorNumber > 0 && errorNumber < 256) return errorNumber;
    return kExitStatusLargeErrorNumber;
}

}  // namespace kestrel
