#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "child_run.h"
#include "core/worker_pool.h"
#include "support/console_capture.h"

namespace kestrel::testing {
namespace {

// Memory the child may take beyond what it inherited: far more than any of
// the runs needs, far less than an endless read would take.
constexpr uint64_t kChildMemoryBytes = uint64_t{1} << 30;
// The attribute of the closing record that carries body's result.
constexpr int32_t kResultMarker = INT32_MIN;

bool WriteAll(int fd, const void* data, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

void WriteRecord(int fd, int32_t attribute, const std::string& text) {
    const auto length = static_cast<uint32_t>(text.size());
    WriteAll(fd, &attribute, sizeof attribute);
    WriteAll(fd, &length, sizeof length);
    WriteAll(fd, text.data(), text.size());
}

uint64_t AddressSpaceBytes() {
    std::ifstream statm("/proc/self/statm");
    uint64_t pages = 0;
    statm >> pages;
    return pages * static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
}

[[noreturn]] void RunBody(int fd, const std::function<int32_t()>& body, const ChildLimits& limits) {
    std::signal(SIGALRM, SIG_DFL);
    ::alarm(limits.seconds);
    const rlim_t memoryBytes = AddressSpaceBytes() + kChildMemoryBytes;
    const rlimit memory{memoryBytes, memoryBytes};
    ::setrlimit(RLIMIT_AS, &memory);
    if (limits.fileSizeBytes >= 0) {
        std::signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG instead
        const rlimit size{static_cast<rlim_t>(limits.fileSizeBytes), static_cast<rlim_t>(limits.fileSizeBytes)};
        ::setrlimit(RLIMIT_FSIZE, &size);
    }
    int32_t value = 0;
    try {
        ConsoleCapture capture;
        value = body();
        for (const ConsoleRecord& record : capture.Records()) WriteRecord(fd, record.attribute, record.text);
    } catch (...) {
        // As an uncaught exception ends the program; it must not reach the
        // test framework, which would go on running tests in this child.
        std::abort();
    }
    WriteRecord(fd, kResultMarker, std::string(reinterpret_cast<const char*>(&value), sizeof value));
    ::_exit(0);  // no exit handlers: they belong to the test program
}

}  // namespace

const bool kChildFileSizeLimits = true;

ChildResult RunInChild(const std::function<int32_t()>& body, const ChildLimits& limits) {
    ChildResult result;
    int fds[2];
    if (::pipe(fds) != 0) {
        result.ending = "no pipe to the child";
        return result;
    }
    std::fflush(nullptr);  // nothing buffered is written twice
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        result.ending = "no child";
        return result;
    }
    if (pid == 0) {
        ::close(fds[0]);
        RunBody(fds[1], body, limits);
    }
    ::close(fds[1]);

    // Read until the child has gone (it always does, by the alarm at the
    // latest), then collect it.
    std::string bytes;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fds[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        bytes.append(buffer, static_cast<size_t>(got));
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }

    size_t at = 0;
    while (bytes.size() - at >= 8) {
        int32_t attribute = 0;
        uint32_t length = 0;
        std::memcpy(&attribute, bytes.data() + at, 4);
        std::memcpy(&length, bytes.data() + at + 4, 4);
        if (bytes.size() - at - 8 < length) break;
        std::string text = bytes.substr(at + 8, length);
        at += 8 + length;
        if (attribute == kResultMarker && text.size() == sizeof result.value) {
            std::memcpy(&result.value, text.data(), sizeof result.value);
            result.finished = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        } else {
            result.records.push_back({attribute, std::move(text)});
        }
    }
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        result.ending = "signal " + std::to_string(signal) + (signal == SIGALRM ? " (did not end in time)" : "");
    } else if (!result.finished) {
        result.ending = "exit status " + std::to_string(WEXITSTATUS(status)) + " without a result";
    }
    return result;
}

}  // namespace kestrel::testing
