// The end of a console tool's run: the closing report, the key pause and the
// process exit status.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "console/committed_run.h"
#include "console/console.h"
#include "core/error_amounts.h"
#include "core/file_commit.h"

namespace kestrel {

// The process exit status for a run's error number, one mapping per
// platform (run_report_posix.cpp, run_report_windows.cpp):
//   POSIX keeps only 8 bits of a status, so error numbers of 256 and above
//   (and negative ones) leave the process as kExitStatusLargeErrorNumber;
//   1 to 255 leave as themselves, and 0 only for 0.
//   Windows keeps all 32 bits: the status is the error number itself.
inline constexpr int kExitStatusLargeErrorNumber = 255;
int ExitStatusForErrorNumber(int32_t errorNumber);

// What a run's start says: a warning for an earlier run finished or undone,
// or the error lines of a start after which the run must not go on.  No
// line for a folder that is not there.
std::vector<ConsoleLine> RunStartLines(const RunStart& start);
// 0, or kOneProblem when the run must not go on.
int32_t RunStartAmount(const RunStart& start);
// What a run's finish says when its files were not all put in place.
std::vector<ConsoleLine> RunEndLines(const RunEnd& end);
// What the finish adds to the run's error number so far: kOneProblem when
// the commit itself failed, or when nothing was replaced and the run had
// counted no problem; 0 otherwise.
int32_t RunEndAmount(const RunEnd& end, int32_t errorNumber);
void PrintLines(const std::vector<ConsoleLine>& lines);

// Starts the run's commit in folder (the theater's terrain folder) and says
// what it found of an interrupted earlier run.  Returns 0, or kOneProblem
// after a message when the run must not go on: another run is working
// there, or an interrupted run's journal is refused or could not be
// finished now.  A folder that does not exist starts no commit and returns 0.
int32_t BeginRunCommit(FileCommit& commit, const std::string& folder, const RunContext& run);

// Puts the run's new files in place together, or none of them, and says so
// when none were.  errorNumber: the run's so far.  Returns what to add to
// it: kOneProblem when the commit itself failed, or when nothing was
// replaced and the run had counted no problem; 0 otherwise.
int32_t FinishRunCommit(FileCommit& commit, int32_t errorNumber);

// Prints "Finished working..." or the error report with the full error
// number, waits for a key and returns the exit status.
int FinishRun(int32_t errorNumber);

}  // namespace kestrel
