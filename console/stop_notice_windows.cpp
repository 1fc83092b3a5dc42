#include <windows.h>

#include <atomic>
#include <cstring>

#include "console/stop_notice.h"

namespace kestrel {
namespace {

std::atomic<const FileCommit*> g_commit{nullptr};

// Runs on a thread of its own; returning FALSE hands the event on to the
// system's handler, which ends the process.
BOOL WINAPI ReportStop(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
    if (const FileCommit* commit = g_commit.load()) {
        if (const char* text = StopNoticeText(commit->Phase())) {
            DWORD written = 0;
            WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, static_cast<DWORD>(std::strlen(text)), &written, nullptr);
        }
    }
    return FALSE;
}

}  // namespace

StopNotice::StopNotice(const FileCommit& commit) {
    g_commit = &commit;
    SetConsoleCtrlHandler(ReportStop, TRUE);
}

StopNotice::~StopNotice() {
    SetConsoleCtrlHandler(ReportStop, FALSE);
    g_commit = nullptr;
}

}  // namespace kestrel
