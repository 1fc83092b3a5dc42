#include "landtweak/level_saves.h"

#include <new>
#include <system_error>

#include "core/error_amounts.h"
#include "core/file_commit.h"
#include "core/file_system.h"
#include "core/worker_pool.h"
#include "formats/read_only_file.h"

namespace kestrel::landtweak {

LevelSaves::~LevelSaves() {
    // The threads join as the entries go; the calling thread's prints were
    // kept for nothing, as the run ends without them.
    running_.clear();
}

void LevelSaves::Account(int result, const std::string& lFilePath, bool imageImported) {
    if (result != 0) {
        // The old files stay as they were; the run goes on.
        ReportWriteFailure(lFilePath);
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
            save->thread = std::jthread([&save = *save] {
                DeferredOutput kept;
                try {
                    // The blocks are built on this thread: the shared pool is
                    // the calling thread's, for the levels that follow.
                    WorkerPool own(1);
                    save.result = save.level->Save(own);
                    // The file that failed is the one to report.
                    if (save.result != 0) save.lFilePath = save.level->failedPath;
                    save.writeError = LastWriteError();
                    // This thread has nothing else to do: it waits for the
                    // disk here rather than the run at its commit.
                    FileCommit* commit = FileCommit::Active();
                    if (commit != nullptr && save.result == 0) commit->FlushStaged();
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
    // The report names the file that failed.
    Account(level->Save(), level->failedPath, imageImported);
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
        PrintRecords(save->printed);
        SetLastWriteError(save->writeError);
        Account(save->result, save->lFilePath, save->imageImported);
        PrintRecords(save->after);
    }
}

}  // namespace kestrel::landtweak
