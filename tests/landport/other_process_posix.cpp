#include "other_process.h"

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace kestrel::testing {

OtherProcess::OtherProcess(State state) {
    const pid_t child = ::fork();
    if (child < 0) return;
    if (child == 0) {
        // Only calls that are safe in the child of a process with threads.
        if (state == State::kEnded) ::_exit(0);
        for (;;) ::pause();
    }
    id_ = static_cast<int>(child);
    running_ = state == State::kRunning;
    // An ended child is waited for: until then it would count as running.
    if (!running_) ::waitpid(child, nullptr, 0);
}

OtherProcess::~OtherProcess() {
    if (!running_) return;
    ::kill(static_cast<pid_t>(id_), SIGKILL);
    ::waitpid(static_cast<pid_t>(id_), nullptr, 0);
}

}  // namespace kestrel::testing
