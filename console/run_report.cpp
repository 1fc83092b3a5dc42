#include "console/run_report.h"

#include <cerrno>
#include <string>
#include <vector>

#include "console/console.h"
#include "os/platform_files.h"
#include "os/read_only_file.h"

namespace kestrel {
namespace {

// The files a recovery moved, as its journal names them: all of them, up
// to a screenful.
std::string MovedFilesText(const std::vector<std::string>& moved) {
    constexpr size_t kMostNamed = 20;
    std::string text;
    for (size_t i = 0; i < moved.size() && i < kMostNamed; ++i) {
        if (i > 0) text += i + 1 == moved.size() ? " and " : ", ";
        text += "\"" + moved[i] + "\"";
    }
    if (moved.size() > kMostNamed) text += " and " + std::to_string(moved.size() - kMostNamed) + " more";
    return text;
}

}  // namespace

int32_t BeginRunCommit(FileCommit& commit, const std::string& folder, const RunContext& run) {
    if (!commit.Begin(folder, run.flushToDisk)) {
        if (commit.Error() == ENOENT || commit.Error() == ENOTDIR) return 0;
        if (commit.Error() == EWOULDBLOCK) {
            PrintColored(kAttrError, "*ERROR: Another run is working on \"%s\". Try again when it has finished.\n",
                         folder.c_str());
        } else {
            PrintColored(kAttrError, "*ERROR: Could not open \"%s\": %s.\n", folder.c_str(),
                         FileErrorText(commit.Error()).c_str());
        }
        return kOneProblem;
    }
    const RecoveryResult& recovered = commit.Recovered();
    const char* journal = commit.JournalPath().c_str();
    switch (recovered.outcome) {
        case Recovery::kNone: break;
        case Recovery::kEmptyJournal:
            PrintColored(kAttrWarning, "*An earlier run was interrupted before it had written anything; its empty "
                                       "journal \"%s\" was removed.\n",
                         journal);
            break;
        case Recovery::kRolledForward:
            PrintColored(kAttrWarning, "*An earlier run was interrupted while putting its files in place; "
                                       "its changes are now complete.\n");
            break;
        case Recovery::kRolledBack:
            PrintColored(kAttrWarning, "*An earlier run was interrupted before its changes were complete; "
                                       "its unfinished files were removed.\n");
            break;
        case Recovery::kPutBack:
            PrintColored(kAttrWarning, "*An earlier run was interrupted while putting its files in place, and its "
                                       "new \"%s\" is missing or damaged; its changes were undone, and every "
                                       "file is as it was before that run.\n",
                         recovered.file.c_str());
            break;
        case Recovery::kRefused:
            PrintColored(kAttrError, "*ERROR: The journal \"%s\" of an interrupted run %s. Nothing was changed: "
                                     "the journal and the files it names are kept.\n",
                         journal, recovered.why.c_str());
            PrintColored(kAttrError, "*If the journal or the folder was copied from elsewhere, put back the "
                                     "original; otherwise see \"Undoing an interrupted run by hand\" in the "
                                     "README.\n");
            return kOneProblem;
        case Recovery::kUnfinished:
            if (recovered.moved.empty()) {
                PrintColored(kAttrError, "*ERROR: An earlier run was interrupted, and its changes could not be %s now: "
                                         "\"%s\": %s. Nothing more was changed; the journal \"%s\" is kept, and the "
                                         "next run tries again.\n",
                             recovered.undoing ? "undone" : "finished", recovered.file.c_str(),
                             FileErrorText(recovered.error).c_str(), journal);
            } else {
                PrintColored(kAttrError, "*ERROR: An earlier run was interrupted, and its changes could not be %s now: "
                                         "\"%s\": %s. It had %s %s, and changed nothing else; the journal \"%s\" is "
                                         "kept, and the next run goes on from there.\n",
                             recovered.undoing ? "undone" : "finished", recovered.file.c_str(),
                             FileErrorText(recovered.error).c_str(), recovered.undoing ? "put back" : "put in place",
                             MovedFilesText(recovered.moved).c_str(), journal);
            }
            return kOneProblem;
    }
    return 0;
}

int32_t FinishRunCommit(FileCommit& commit, int32_t errorNumber) {
    const bool tried = commit.TriedAnything();
    const CommitOutcome outcome = commit.Commit();
    if (outcome == CommitOutcome::kReplaced) return 0;
    const int error = commit.Error();
    const std::string& file = commit.FailedFile();
    if (outcome == CommitOutcome::kLeftForNextRun && commit.JournalLeftSealed()) {
        PrintColored(kAttrError, "*ERROR: Could not put \"%s\" in place: %s. The files moved so far were put back, "
                                 "but the journal \"%s\" could not be removed: the next run will finish the "
                                 "change.\n",
                     file.c_str(), FileErrorText(error).c_str(), commit.JournalPath().c_str());
        return kOneProblem;
    }
    if (outcome == CommitOutcome::kLeftForNextRun) {
        PrintColored(kAttrError, "*ERROR: Could not put \"%s\" in place: %s, nor the files before it back. The "
                                 "next run will finish or undo the change.\n",
                     file.c_str(), FileErrorText(error).c_str());
        return kOneProblem;
    }
    if (commit.OutOfSpace()) {
        PrintColored(kAttrError, "*ERROR: Not enough disk space for the new files beside the old ones. "
                                 "No file was replaced.\n");
        return kOneProblem;
    }
    if (error != 0) {
        if (file.empty()) {
            PrintColored(kAttrError, "*ERROR: Could not put the new files in place: %s. No file was replaced.\n",
                         FileErrorText(error).c_str());
        } else {
            PrintColored(kAttrError, "*ERROR: Could not put \"%s\" in place: %s. No file was replaced.\n",
                         file.c_str(), FileErrorText(error).c_str());
        }
        return kOneProblem;
    }
    // A file could not be written, or the run stopped early: that was
    // reported and counted where it happened.
    if (!tried) return 0;
    PrintColored(kAttrError, "*No file was replaced: every file is as it was before this run.\n");
    return errorNumber == 0 ? kOneProblem : 0;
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
