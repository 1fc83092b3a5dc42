/*
 * Maps a commit's phase to a string literal, so that a signal handler can fetch the line without
 * allocating or formatting; kEnded yields nullptr.
 */
#include "console/stop_notice.h"

namespace kestrel {

const char* StopNoticeText(CommitPhase phase) {
    switch (phase) {
        case CommitPhase::kWriting:
            return "\n*Stopped: no file was replaced; the next run removes this run's unfinished files.\n";
        case CommitPhase::kMoving:
            return "\n*Stopped while putting the new files in place: the next run will finish the change.\n";
        case CommitPhase::kEnded: break;
    }
    return nullptr;
}

}  // namespace kestrel
