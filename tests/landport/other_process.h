// Another process on this machine, for tests of what looks at processes:
// one that has ended (its id not handed to a new process while this
// lives), or one that runs until this dies.  One implementation per
// platform (other_process_posix.cpp, other_process_windows.cpp).
#pragma once

#include <cstdint>

namespace kestrel::testing {

class OtherProcess {
public:
    enum class State { kEnded, kRunning };
    explicit OtherProcess(State state);
    ~OtherProcess();
    OtherProcess(const OtherProcess&) = delete;
    OtherProcess& operator=(const OtherProcess&) = delete;

    // 0 when it could not be started.
    int Id() const { return id_; }

private:
    int id_ = 0;
    bool running_ = false;
    intptr_t handle_ = 0;
};

}  // namespace kestrel::testing
