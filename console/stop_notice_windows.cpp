#include <windows.h>

#include <atomic>
#include <cstring>

#include "console/stop_notice.h"

namespace kestrel {
namespace {

std::atomic<const FileCommit*> g_commit{nullptr};

// Runs on a thread of its own.  The process then ends at once, as the
// system's own handler ends it, with STATUS_CONTROL_C_EXIT (Wine's would end
// it with 0), and without running exit handlers beside working threads.
BOOL WINAPI ReportStop(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
    if (const FileCommit* commit = g_commit.load()) {
        if (const char* text = StopNoticeText(commit->Phase())) {
            DWORD written = 0;
            WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, static_cast<DWORD>(std::strlen(text)), &written, nullptr);
        }
    }
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(STATUS_CONTROL_C_EXIT));
    return TRUE;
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
