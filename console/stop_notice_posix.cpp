#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "console/stop_notice.h"

namespace kestrel {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Read by the signal handler: a lock-free pointer and the commit's atomic
// phase are all it touches, with write(2) and raise(3).
std::atomic<const FileCommit*> g_commit{nullptr};
struct sigaction g_previous[sizeof kSignals / sizeof kSignals[0]];

extern "C" void ReportStop(int signal) {
    if (const FileCommit* commit = g_commit.load()) {
        if (const char* text = StopNoticeText(commit->Phase())) {
            [[maybe_unused]] const ssize_t written = ::write(STDOUT_FILENO, text, std::strlen(text));
        }
    }
    // Ends as the signal would have ended it.
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

}  // namespace

StopNotice::StopNotice(const FileCommit& commit) {
    g_commit = &commit;
    struct sigaction action {};
    action.sa_handler = ReportStop;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) {
        ::sigaction(kSignals[i], &action, &g_previous[i]);
    }
}

StopNotice::~StopNotice() {
    for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) ::sigaction(kSignals[i], &g_previous[i], nullptr);
    g_commit = nullptr;
}

}  // namespace kestrel
