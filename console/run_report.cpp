#include "console/run_report.h"

#include <cerrno>

#include "console/console.h"
#include "core/platform_files.h"
#include "formats/read_only_file.h"

namespace kestrel {

int32_t BeginRunCommit(FileCommit& commit, const std::string& folder) {
    if (!commit.Begin(folder)) {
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
    switch (commit.Recovered()) {
        case Recovery::kNone: break;
        case Recovery::kRolledForward:
            PrintColored(kAttrWarning, "*An earlier run was interrupted while putting its files in place; "
                                       "its changes are now complete.\n");
            break;
        case Recovery::kRolledBack:
            PrintColored(kAttrWarning, "*An earlier run was interrupted before its changes were complete; "
                                       "its unfinished files were removed.\n");
            break;
        case Recovery::kFailed:
            PrintColored(kAttrError, "*ERROR: An earlier run was interrupted, and its journal \"%s/%s\" can be "
                                     "neither finished nor undone. Nothing is changed.\n",
                         folder.c_str(), kJournalName);
            return kOneProblem;
    }
    return 0;
}

int32_t FinishRunCommit(FileCommit& commit) {
    if (commit.Commit()) return 0;
    const int error = commit.Error();
    if (platform::IsOutOfSpace(error)) {
        PrintColored(kAttrError, "*ERROR: Not enough disk space for the new files beside the old ones. "
                                 "No file was replaced.\n");
    } else if (commit.MovedAny()) {
        PrintColored(kAttrError, "*ERROR: Could not put the new files in place: %s. The next run will finish "
                                 "the change.\n", FileErrorText(error).c_str());
    } else {
        PrintColored(kAttrError, "*ERROR: Could not put the new files in place: %s. No file was replaced.\n",
                     FileErrorText(error).c_str());
    }
    return kOneProblem;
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
