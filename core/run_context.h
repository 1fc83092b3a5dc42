// What the core's operations in one run depend on, handed to each of them by
// the program that runs them: the workers they may use, where their messages
// and progress go, the commit their files go through, and whether new files
// are flushed to disk.  The core keeps none of it between calls.
//
// A default RunContext works on the calling thread, says nothing, writes
// each file on its own (no commit) and flushes it to disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "core/report.h"

namespace kestrel {

class WorkerPool;
class FileStaging;

struct RunContext {
    WorkerPool* workers = nullptr;   // none: the calling thread alone
    Reporter* reporter = nullptr;    // none: silent
    FileStaging* staging = nullptr;  // the run's commit; none: each file on its own
    bool flushToDisk = true;         // new files reach the disk before they replace anything

    // How many threads work on a job: the pool's workers, or 1.
    size_t Workers() const;
    void Progress(int percent) const;
    void Report(ReportRole role, const char* format, ...) const __attribute__((format(printf, 3, 4)));
    // Reports the problem (or the event) to the run's reporter; without one
    // it is not seen, so a problem that stops an operation also comes back
    // from it (result.h).
    void ReportProblem(const Problem& problem) const;
    void ReportEvent(const RunEvent& event) const;
    // The same run for work on a thread of its own beside the workers (which
    // are busy elsewhere): the calling thread alone.
    RunContext OnOneThread() const;
};

// A whole-level loop over rows [0, rows) whose rows do not depend on each
// other: band(first, end) runs on the run's workers for bands of rows, and
// afterRow(row) on the calling thread for every row in order, once the row
// is done (the loops report their progress there, exactly as a single
// thread would).
void RunRowBands(const RunContext& run, int32_t rows, const std::function<void(int32_t first, int32_t end)>& band,
                 const std::function<void(int32_t row)>& afterRow);

}  // namespace kestrel
