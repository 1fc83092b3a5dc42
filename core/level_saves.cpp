#include "core/level_saves.h"

#include <new>
#include <system_error>

#include "core/error_amounts.h"
#include "core/file_system.h"
#include "os/read_only_file.h"

namespace kestrel {

LevelSaves::LevelSaves(const RunContext& run, bool overlap)
    : reporter_(run.reporter), run_(run), overlapped_(overlap && run.Workers() > 1) {
    run_.reporter = &reporter_;
}

LevelSaves::~LevelSaves() {
    // The threads join as the entries go; the calling thread's prints were
    // kept for nothing, as the run ends without them.
    running_.clear();
}

void LevelSaves::Account(int result, const std::string& lFilePath, int writeError, bool imageImported) {
    if (result != 0) {
        // The old files stay as they were; the run goes on.  A save reports
        // the file it could not write itself; a save that could not report
        // (it ran out of memory outside the level's own work) is reported here.
        if (writeError != 0) {
            run_.ReportProblem(Problem{.kind = ProblemKind::kCannotWrite, .file = lFilePath, .reason = writeError});
        }
        outcome_.failed += kOneProblem;
    } else if (imageImported) {
        outcome_.imageLevels += 1;
    }
}

void LevelSaves::Save(std::unique_ptr<TheaterLClass> level, bool imageImported) {
    if (overlapped_) {
        auto save = std::make_unique<SaveInFlight>();
        save->lFilePath = level->lFilePath;
        save->imageImported = imageImported;
        save->level = std::move(level);
        try {
            save->thread = std::jthread([&save = *save, run = run_.OnOneThread()] {
                // Everything the save prints or reports is kept: the run's
                // reporter is the calling thread's alone.
                DeferredReports kept;
                try {
                    // The blocks are built on this thread: the workers are
                    // the calling thread's, for the levels that follow.
                    save.result = save.level->Save(run);
                    // This thread has nothing else to do: it waits for the
                    // disk here rather than the run at its commit.
                    if (run.staging != nullptr && save.result == 0) run.staging->FlushStaged();
                } catch (const std::bad_alloc&) {
                    save.result = kOneProblem;
                    save.writeError = kFileNoMemory;
                }
                // The level's memory goes back here, beside the work that follows.
                save.level.reset();
                save.printed = kept.Take();
            });
        } catch (const std::system_error&) {
            // No thread to be had: the level is saved here, after the others.
            level = std::move(save->level);
            PrintAll();
        }
        if (save->thread.joinable()) {
            if (running_.empty()) {
                kept_.emplace();
            } else {
                running_.back()->after = kept_->Take();
            }
            running_.push_back(std::move(save));
            return;
        }
    }
    const int result = level->Save(run_);
    Account(result, level->lFilePath, 0, imageImported);
}

SavedLevels LevelSaves::Finish() {
    PrintAll();
    const SavedLevels outcome = outcome_;
    outcome_ = {};
    return outcome;
}

void LevelSaves::PrintAll() {
    if (!running_.empty()) {
        running_.back()->after = kept_->Take();
        kept_.reset();
    }
    while (!running_.empty()) {
        std::unique_ptr<SaveInFlight> save = std::move(running_.front());
        running_.pop_front();
        save->thread.join();
        ReplayRecords(save->printed);
        Account(save->result, save->lFilePath, save->writeError, save->imageImported);
        ReplayRecords(save->after);
    }
}

}  // namespace kestrel
