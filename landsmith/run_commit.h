// Landsmith's two runs that write (the build and mode c) start and end their
// commit alike: what the start and the end found is printed in the console
// tools' words, and comes back as what it adds to the error number.
#pragma once

#include <cstdint>
#include <string>

#include "console/committed_run.h"
#include "console/run_report.h"

namespace kestrel::landsmith {

// Begins committed in folder (resolved); 0, or the amount of a start after
// which the run must not go on.
inline int32_t BeginCommitted(CommittedRun& committed, const std::string& folder) {
    const RunStart start = committed.Begin(folder);
    PrintLines(RunStartLines(start));
    return RunStartAmount(start);
}

// Puts the run's files in place (or none, when it gave up), says so when
// none were, and returns what that adds to errorNumber.
inline int32_t FinishCommitted(CommittedRun& committed, int32_t errorNumber) {
    const RunEnd end = committed.Finish();
    PrintLines(RunEndLines(end));
    return RunEndAmount(end, errorNumber);
}

}  // namespace kestrel::landsmith
