#include "os/process_state.h"

#include <cerrno>
#include <csignal>

namespace kestrel::platform {

bool ProcessMayBeRunning(int pid) {
    if (pid <= 0) return false;
    // Signal 0 only asks whether the process is there; EPERM says it is,
    // owned by someone else.
    if (::kill(static_cast<pid_t>(pid), 0) == 0) return true;
    return errno != ESRCH;
}

}  // namespace kestrel::platform
