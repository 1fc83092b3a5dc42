// What a console tool says when the user stops it (Ctrl+C, SIGTERM, a
// closed console): one line telling whether the theater is unchanged or
// will be finished by the next run.  The process then ends as any process
// stopped so does (POSIX: by the signal itself; Windows: with
// STATUS_CONTROL_C_EXIT).  One implementation per platform
// (stop_notice_posix.cpp, stop_notice_windows.cpp).
#pragma once

#include "core/file_commit.h"

namespace kestrel {

// While alive, a stop is reported against commit's phase.
class StopNotice {
public:
    explicit StopNotice(const FileCommit& commit);
    ~StopNotice();
    StopNotice(const StopNotice&) = delete;
    StopNotice& operator=(const StopNotice&) = delete;
};

// The line for a run stopped in phase; nullptr when there is nothing to say.
const char* StopNoticeText(CommitPhase phase);

}  // namespace kestrel
