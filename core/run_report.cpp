/*
 * Prints how a run ended, calls PauseForKey and turns the error number into an exit status.
 */
#include "core/run_report.h"

#include "core/console.h"

namespace kestrel {

int ExitStatusForErrorNumber(int32_t errorNumber) {
    if (errorNumber == 0) return 0;
    // Some systems keep only the low eight bits of a status, where 256 would look like success.
    if (errorNumber > 0 && errorNumber < 256) return errorNumber;
    return kExitStatusLargeErrorNumber;
}

int FinishRun(int32_t errorNumber) {
    if (errorNumber != 0) {
        PrintColored(kAttrWarning, "\nFinished working with errors...\n");
        PrintColored(kAttrWarning, "Error number:0x%04x\n", static_cast<unsigned>(errorNumber));
    } else {
        PrintColored(kAttrDone, "\nFinished working...\n");
    }
    PrintColored(kAttrDefault, "\n");
    PauseForKey(kAttrHeading);
    return ExitStatusForErrorNumber(errorNumber);
}

}  // namespace kestrel
