// The lifecycle of a console tool's run that rewrites files: it takes the
// folder (one run at a time), finishes or undoes what an interrupted earlier
// run left there, arms the notice shown when the user stops it, and in the
// end puts all of its new files in place together, or none of them.  What
// happened comes back as values (RunStart, RunEnd); run_report.h words them.
#pragma once

#include <optional>
#include <string>

#include "console/stop_notice.h"
#include "core/file_commit.h"
#include "core/problem.h"
#include "core/run_context.h"

namespace kestrel {

// What the start of a run found.
struct RunStart {
    RecoveryResult recovered;  // what became of an interrupted earlier run
    std::string journalPath;   // the journal's path, as the user should read it
    // Set when the run must not go on: kFolderBusy or kFolderUnusable (file:
    // the folder), kJournalRefused (file: the journal; detail: why) or
    // kRecoveryUnfinished (file: where it stopped; reason).
    std::optional<Problem> refusal;
    bool noFolder = false;  // the folder is not there: no commit, and the run goes on
};

// How the run's files ended.
struct RunEnd {
    CommitOutcome outcome = CommitOutcome::kReplaced;
    bool triedAnything = false;      // some file was staged or failed
    bool journalLeftSealed = false;  // kLeftForNextRun with every file put back, the journal kept
    bool outOfSpace = false;
    std::string journalPath;
    // Set when the commit itself failed (kCommitFailed; file: the file it
    // stopped at, "" none; reason), not when the run gave up or a write
    // failed (those were reported where they happened).
    std::optional<Problem> problem;
};

// Begins commit in folder (flushToDisk as FileCommit::Begin) and says what it
// found.  For the callers that hold a FileCommit of their own.
RunStart BeginCommit(FileCommit& commit, const std::string& folder, bool flushToDisk);
// Commits and says how it ended.
RunEnd FinishCommit(FileCommit& commit);

class CommittedRun {
public:
    // base: the run's workers, reporter and flushing; its staging is this
    // run's commit once begun.
    explicit CommittedRun(const RunContext& base);
    CommittedRun(const CommittedRun&) = delete;
    CommittedRun& operator=(const CommittedRun&) = delete;

    // Takes the folder (already resolved), finishes or undoes an interrupted
    // earlier run there, and, unless the run must not go on, arms the stop
    // notice for the rest of this object's life.
    RunStart Begin(const std::string& resolvedFolder);
    // The base run, writing through the commit once begun.
    const RunContext& Context() const { return context_; }
    // The run cannot write all it meant to: Finish replaces nothing.
    void GiveUp() { commit_.GiveUp(); }
    RunEnd Finish() { return FinishCommit(commit_); }

private:
    FileCommit commit_;
    RunContext context_;
    std::optional<StopNotice> stopNotice_;  // after commit_: it goes first
};

}  // namespace kestrel
