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

std::vector<ConsoleLine> RunStartLines(const RunStart& start) {
    if (start.refusal && start.refusal->kind == ProblemKind::kFolderBusy) {
        return {{kAttrError, "*ERROR: Another run is working on \"" + start.refusal->file +
                                 "\". Try again when it has finished.\n"}};
    }
    if (start.refusal && start.refusal->kind == ProblemKind::kFolderUnusable) {
        return {{kAttrError, "*ERROR: Could not open \"" + start.refusal->file + "\": " +
                                 FileErrorText(start.refusal->reason) + ".\n"}};
    }
    if (start.noFolder) return {};
    const RecoveryResult& recovered = start.recovered;
    const std::string& journal = start.journalPath;
    switch (recovered.outcome) {
        case Recovery::kNone: break;
        case Recovery::kEmptyJournal:
            return {{kAttrWarning, "*An earlier run was interrupted before it had written anything; its empty "
                                   "journal \"" + journal + "\" was removed.\n"}};
        case Recovery::kRolledForward:
            return {{kAttrWarning, "*An earlier run was interrupted while putting its files in place; "
                                   "its changes are now complete.\n"}};
        case Recovery::kRolledBack:
            return {{kAttrWarning, "*An earlier run was interrupted before its changes were complete; "
                                   "its unfinished files were removed.\n"}};
        case Recovery::kPutBack:
            return {{kAttrWarning, "*An earlier run was interrupted while putting its files in place, and its "
                                   "new \"" + recovered.file + "\" is missing or damaged; its changes were undone, "
                                   "and every file is as it was before that run.\n"}};
        case Recovery::kRefused:
            return {{kAttrError, "*ERROR: The journal \"" + journal + "\" of an interrupted run " + recovered.why +
                                     ". Nothing was changed: the journal and the files it names are kept.\n"},
                    {kAttrError, "*If the journal or the folder was copied from elsewhere, put back the "
                                 "original; otherwise see \"Undoing an interrupted run by hand\" in the "
                                 "README.\n"}};
        case Recovery::kUnfinished: {
            const std::string stopped = std::string("*ERROR: An earlier run was interrupted, and its changes could "
                                                    "not be ") + (recovered.undoing ? "undone" : "finished") +
                                        " now: \"" + recovered.file + "\": " + FileErrorText(recovered.error) + ".";
            if (recovered.moved.empty()) {
                return {{kAttrError, stopped + " Nothing more was changed; the journal \"" + journal +
                                         "\" is kept, and the next run tries again.\n"}};
            }
            return {{kAttrError, stopped + " It had " + (recovered.undoing ? "put back" : "put in place") + " " +
                                     MovedFilesText(recovered.moved) + ", and changed nothing else; the journal \"" +
                                     journal + "\" is kept, and the next run goes on from there.\n"}};
        }
    }
    return {};
}

int32_t RunStartAmount(const RunStart& start) { return start.refusal ? start.refusal->amount : 0; }

std::vector<ConsoleLine> RunEndLines(const RunEnd& end) {
    if (end.outcome == CommitOutcome::kReplaced) return {};
    const std::string file = end.problem ? end.problem->file : std::string();
    const std::string reason = FileErrorText(end.problem ? end.problem->reason : 0);
    if (end.outcome == CommitOutcome::kLeftForNextRun && end.journalLeftSealed) {
        return {{kAttrError, "*ERROR: Could not put \"" + file + "\" in place: " + reason +
                                 ". The files moved so far were put back, but the journal \"" + end.journalPath +
                                 "\" could not be removed: the next run will finish the change.\n"}};
    }
    if (end.outcome == CommitOutcome::kLeftForNextRun) {
        return {{kAttrError, "*ERROR: Could not put \"" + file + "\" in place: " + reason +
                                 ", nor the files before it back. The next run will finish or undo the change.\n"}};
    }
    if (end.outOfSpace) {
        return {{kAttrError, "*ERROR: Not enough disk space for the new files beside the old ones. "
                             "No file was replaced.\n"}};
    }
    if (end.problem) {
        if (file.empty()) {
            return {{kAttrError,
                     "*ERROR: Could not put the new files in place: " + reason + ". No file was replaced.\n"}};
        }
        return {{kAttrError,
                 "*ERROR: Could not put \"" + file + "\" in place: " + reason + ". No file was replaced.\n"}};
    }
    // A file could not be written, or the run stopped early: that was
    // reported and counted where it happened.
    if (!end.triedAnything) return {};
    return {{kAttrError, "*No file was replaced: every file is as it was before this run.\n"}};
}

int32_t RunEndAmount(const RunEnd& end, int32_t errorNumber) {
    if (end.outcome == CommitOutcome::kReplaced) return 0;
    if (end.problem) return end.problem->amount;
    if (!end.triedAnything) return 0;
    return errorNumber == 0 ? kOneProblem : 0;
}

void PrintLines(const std::vector<ConsoleLine>& lines) {
    for (const ConsoleLine& line : lines) PrintColored(line.attribute, "%s", line.text.c_str());
}

int32_t BeginRunCommit(FileCommit& commit, const std::string& folder, const RunContext& run) {
    const RunStart start = BeginCommit(commit, folder, run.flushToDisk);
    PrintLines(RunStartLines(start));
    return RunStartAmount(start);
}

int32_t FinishRunCommit(FileCommit& commit, int32_t errorNumber) {
    const RunEnd end = FinishCommit(commit);
    PrintLines(RunEndLines(end));
    return RunEndAmount(end, errorNumber);
}

int FinishRun(int32_t errorNumber) {
    if (errorNumber != 0) {
        PrintColored(kAttrWarning, "\nFinished working with errors...\n");
        // Four digits are a minimum width: 26 prints as 0x001a, 0x12345 prints whole, and the cast
        // shows -1 as 0xffffffff. The exit status below may be narrower than this number.
        PrintColored(kAttrWarning, "Error number:0x%04x\n", static_cast<unsigned>(errorNumber));
    } else {
        PrintColored(kAttrDone, "\nFinished working...\n");
    }
    PrintColored(kAttrDefault, "\n");
    PauseForKey(kAttrHeading);
    return ExitStatusForErrorNumber(errorNumber);
}

}  // namespace kestrel
