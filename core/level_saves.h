// Saving the levels of a run.  With more than one worker each level's save
// runs on a thread of its own while the next levels are read, worked on and
// saved: a save is mostly the kernel copying the level into the page cache
// on one thread, which the workers cannot share, but the files of different
// levels can be written side by side.  What is printed and reported
// meanwhile, by each save and by the calling thread, is kept and shown once
// the saves before it have ended, so the console shows exactly what one
// thread would show, and the run's reporter is only ever called by the
// calling thread.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/deferred_reports.h"
#include "core/theater_level.h"

namespace kestrel {

// What the ended saves came to.
struct SavedLevels {
    int32_t failed = 0;          // saves that could not write their files
    int32_t imageLevels = 0;     // saved levels that took the import image
};

class LevelSaves {
public:
    // With one worker in the run, or overlap false, every level is saved
    // at once on the calling thread.
    explicit LevelSaves(const RunContext& run, bool overlap = true);
    // Waits for the saves still running; what they printed is dropped, so
    // call Finish first.
    ~LevelSaves();
    LevelSaves(const LevelSaves&) = delete;
    LevelSaves& operator=(const LevelSaves&) = delete;

    // The run for the calling thread's own steps: its reports are kept in
    // order with its prints while saves run.  It lives as long as this.
    const RunContext& Run() const { return run_; }

    // Saves the level, which it takes over.  A save that fails reports the
    // file it could not write when its turn to print comes.
    void Save(std::unique_ptr<TheaterLClass> level, bool imageImported);
    // True while a save runs on a thread of its own (the calling thread's
    // prints are then being kept).
    bool Running() const { return !running_.empty(); }
    // Waits for every save, prints everything kept in order, and returns
    // what the saves since the last Finish came to.
    SavedLevels Finish();

private:
    struct SaveInFlight {
        std::unique_ptr<TheaterLClass> level;
        std::string lFilePath;
        bool imageImported = false;
        int result = 0;
        int writeError = 0;  // why the save failed where it could not report it itself
        std::vector<DeferredRecord> printed;  // by the save
        std::vector<DeferredRecord> after;    // by the calling thread after the save began
        std::jthread thread;                  // last, so it is joined first
    };
    void Account(int result, const std::string& lFilePath, int writeError, bool imageImported);
    // Waits for every save and prints everything kept, in order.
    void PrintAll();

    DeferrableReporter reporter_;  // the run's own reporter, kept from while saves run
    RunContext run_;               // the run, reporting through reporter_
    bool overlapped_;
    std::deque<std::unique_ptr<SaveInFlight>> running_;
    std::optional<DeferredReports> kept_;  // the calling thread's prints and reports while saves run
    SavedLevels outcome_;
};

}  // namespace kestrel
