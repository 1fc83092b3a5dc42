// Whether another process still runs, one implementation per platform
// (process_state_posix.cpp, process_state_windows.cpp).
#pragma once

namespace kestrel::platform {

// False only when no process of that id runs on this machine: a process
// that cannot be looked at, and one that has ended but not yet been waited
// for, count as running.  (An id the system has given to a new process
// since is taken as running too.)
bool ProcessMayBeRunning(int pid);

}  // namespace kestrel::platform
