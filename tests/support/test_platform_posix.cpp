#include "support/test_platform.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "support/test_support.h"

namespace kestrel::testing {

const bool kExitStatusIsTheErrorNumber = false;
const size_t kLongestPath = 4095;
const bool kRegistryIsAWinePrefixFile = true;

void SetVariable(const std::string& name, const std::optional<std::string>& value) {
    if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
    } else {
        ::unsetenv(name.c_str());
    }
}

std::optional<std::string> GetVariable(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) return std::nullopt;
    // Copied at once, since a later change to the environment may invalidate the pointer from
    // getenv.
    return std::string(value);
}

void EndTestProgram(int status) { std::exit(status); }

// The shell does the PATH search; its exit status is 0 when the name is found.
bool HaveProgram(const std::string& name) {
    return std::system(("command -v '" + name + "' >/dev/null 2>&1").c_str()) == 0;
}

std::string PutNotAFile(const std::string& path, NotAFile kind) {
    std::error_code ignored;
    // The path must be free first: mkfifo and symlink fail on an existing entry, and
    // create_directory returns false for an existing folder.
    std::filesystem::remove_all(path, ignored);
    bool made = false;
    switch (kind) {
        case NotAFile::kFolder: made = std::filesystem::create_directory(path, ignored); break;
        case NotAFile::kPipe: made = ::mkfifo(path.c_str(), 0600) == 0; break;
        case NotAFile::kDevice: made = ::symlink("/dev/zero", path.c_str()) == 0; break;
    }
    return made ? path : std::string();
}

bool NotAFileStandsAtItsPath(NotAFile) { return true; }

bool MakeSymbolicLink(const std::string& target, const std::string& link) {
    return ::symlink(target.c_str(), link.c_str()) == 0;
}

void EndProcessAfter(unsigned seconds) {
    // The default action of SIGALRM ends the process.
    std::signal(SIGALRM, SIG_DFL);
    ::alarm(seconds);
}

std::string FileShorterThanItsSize(int64_t size) {
    for (const char* candidate : {"/sys/devices/system/cpu/online", "/sys/kernel/mm/transparent_hugepage/enabled",
                                  "/sys/kernel/mm/transparent_hugepage/defrag"}) {
        std::error_code error;
        // file_size runs before error is tested, so a candidate that does not exist is skipped
        // here.
        if (static_cast<int64_t>(std::filesystem::file_size(candidate, error)) != size || error) continue;
        std::ifstream in(candidate, std::ios::binary);
        std::vector<char> bytes(static_cast<size_t>(size));
        in.read(bytes.data(), size);
        // With size 4096 and only 4 bytes to read, gcount() is 4 and the candidate is returned.
        if (in.gcount() < size) return candidate;
    }
    return {};
}

bool CanLimitMemory() {
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer's own allocator runs out within any such limit.
    return false;
#else
    return true;
#endif
}

void LimitMemoryToCurrentPlus(uint64_t extraBytes) {
    unsigned long pages = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        // The first field of statm is the process's total mapped size in pages.
        if (std::fscanf(statm, "%lu", &pages) != 1) pages = 0;
        std::fclose(statm);
    }
    if (pages == 0) std::_Exit(100);
    // RLIMIT_AS counts bytes: 1000 pages of 4096 bytes plus 1048576 extra gives a limit of
    // 5144576.
    const rlimit limit{pages * static_cast<uint64_t>(::sysconf(_SC_PAGESIZE)) + extraBytes, RLIM_INFINITY};
    if (::setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(101);
}

// Leaves handle_ at -1, which is what makes Held() false.
FileHeldOpen::FileHeldOpen(const std::string&) {}
FileHeldOpen::~FileHeldOpen() = default;

}  // namespace kestrel::testing
