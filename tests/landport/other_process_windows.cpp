#include "other_process.h"

#include <string>

#include <windows.h>

namespace kestrel::testing {

// This very program, created suspended: it runs no code of its own, and
// once ended it keeps its id while the handle to it is open.
OtherProcess::OtherProcess(State state) {
    wchar_t program[MAX_PATH + 1] = {};
    if (GetModuleFileNameW(nullptr, program, MAX_PATH) == 0) return;
    std::wstring commandLine = L"\"" + std::wstring(program) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION created{};
    if (!CreateProcessW(program, commandLine.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr,
                        &startup, &created)) {
        return;
    }
    CloseHandle(created.hThread);
    handle_ = reinterpret_cast<intptr_t>(created.hProcess);
    id_ = static_cast<int>(created.dwProcessId);
    running_ = state == State::kRunning;
    if (!running_) {
        TerminateProcess(created.hProcess, 0);
        // A generous bound: the end of a process that never ran is quick.
        WaitForSingleObject(created.hProcess, 120000);
    }
}

OtherProcess::~OtherProcess() {
    if (handle_ == 0) return;
    const HANDLE process = reinterpret_cast<HANDLE>(handle_);
    if (running_) {
        TerminateProcess(process, 0);
        WaitForSingleObject(process, 120000);
    }
    CloseHandle(process);
}

}  // namespace kestrel::testing
