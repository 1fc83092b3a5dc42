#include "os/process_state.h"

#include <windows.h>

namespace kestrel::platform {

bool ProcessMayBeRunning(int pid) {
    if (pid <= 0) return false;
    const HANDLE process =
        OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    // No process of that id: the system says the parameter is wrong.  Any
    // other refusal (access denied) means there is one.
    if (process == nullptr) return GetLastError() != ERROR_INVALID_PARAMETER;
    // A process that has ended lives on while handles to it are open; it is
    // signalled then.
    const DWORD state = WaitForSingleObject(process, 0);
    CloseHandle(process);
    return state != WAIT_OBJECT_0;
}

}  // namespace kestrel::platform
