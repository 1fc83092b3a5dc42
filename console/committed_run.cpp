#include "console/committed_run.h"

#include <cerrno>

namespace kestrel {

RunStart BeginCommit(FileCommit& commit, const std::string& folder, bool flushToDisk) {
    RunStart start;
    if (!commit.Begin(folder, flushToDisk)) {
        const int error = commit.Error();
        if (error == ENOENT || error == ENOTDIR) {
            start.noFolder = true;
        } else if (error == EWOULDBLOCK) {
            start.refusal = Problem{.kind = ProblemKind::kFolderBusy, .file = folder};
        } else {
            start.refusal = Problem{.kind = ProblemKind::kFolderUnusable, .file = folder, .reason = error};
        }
        return start;
    }
    start.recovered = commit.Recovered();
    start.journalPath = commit.JournalPath();
    if (start.recovered.outcome == Recovery::kRefused) {
        start.refusal =
            Problem{.kind = ProblemKind::kJournalRefused, .file = start.journalPath, .detail = start.recovered.why};
    } else if (start.recovered.outcome == Recovery::kUnfinished) {
        start.refusal = Problem{
            .kind = ProblemKind::kRecoveryUnfinished, .file = start.recovered.file, .reason = start.recovered.error};
    }
    return start;
}

RunEnd FinishCommit(FileCommit& commit) {
    RunEnd end;
    end.triedAnything = commit.TriedAnything();
    end.outcome = commit.Commit();
    if (end.outcome == CommitOutcome::kReplaced) return end;
    end.journalLeftSealed = commit.JournalLeftSealed();
    end.outOfSpace = commit.OutOfSpace();
    end.journalPath = commit.JournalPath();
    if (end.outcome == CommitOutcome::kLeftForNextRun || end.outOfSpace || commit.Error() != 0) {
        end.problem =
            Problem{.kind = ProblemKind::kCommitFailed, .file = commit.FailedFile(), .reason = commit.Error()};
    }
    return end;
}

CommittedRun::CommittedRun(const RunContext& base) : context_(base) { context_.staging = nullptr; }

RunStart CommittedRun::Begin(const std::string& resolvedFolder) {
    RunStart start = BeginCommit(commit_, resolvedFolder, context_.flushToDisk);
    if (start.refusal) return start;
    // A folder that is not there has no commit, and its files are written
    // each on its own, as any file outside the commit's folders is.
    context_.staging = &commit_;
    stopNotice_.emplace(commit_);
    return start;
}

}  // namespace kestrel
