#include "support/test_platform.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "support/test_support.h"

namespace kestrel::testing {
namespace {

std::wstring Wide(const std::string& utf8) { return FsPath(utf8).wstring(); }

}  // namespace

const bool kExitStatusIsTheErrorNumber = true;
const size_t kLongestPath = 259;
const bool kRegistryIsAWinePrefixFile = false;

void SetVariable(const std::string& name, const std::optional<std::string>& value) {
    // Through the C library, whose wide environment the programs read (as
    // UTF-8), and which passes it on to the process's environment block.
    _wputenv_s(Wide(name).c_str(), value ? Wide(*value).c_str() : L"");
}

std::optional<std::string> GetVariable(const std::string& name) {
    const wchar_t* value = _wgetenv(Wide(name).c_str());
    if (value == nullptr) return std::nullopt;
    const std::u8string utf8 = std::filesystem::path(value).u8string();
    return std::string(utf8.begin(), utf8.end());
}

void EndTestProgram(int status) {
    std::fflush(nullptr);
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
    std::_Exit(status);
}

bool HaveProgram(const std::string& name) {
    wchar_t found[MAX_PATH];
    return SearchPathW(nullptr, Wide(name).c_str(), L".exe", MAX_PATH, found, nullptr) != 0;
}

std::string PutNotAFile(const std::string& path, NotAFile kind) {
    std::error_code ignored;
    std::filesystem::remove_all(FsPath(path), ignored);
    const std::filesystem::path where = FsPath(path);
    switch (kind) {
        case NotAFile::kFolder:
            return std::filesystem::create_directory(where, ignored) ? path : std::string();
        case NotAFile::kPipe: {
            // A name of its own in the pipe namespace, ending in the file's
            // name.  Its server never writes, and is left open (with a few
            // instances, one per opening) until the test program ends.
            static std::atomic<unsigned> counter{0};
            const std::string pipe = "\\\\.\\pipe\\kestrel-test-" + std::to_string(GetCurrentProcessId()) + "-" +
                                     std::to_string(counter++) + "\\" + where.filename().string();
            for (int instance = 0; instance < 16; ++instance) {
                const HANDLE server = CreateNamedPipeW(Wide(pipe).c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT,
                                                       PIPE_UNLIMITED_INSTANCES, 4096, 4096, 0, nullptr);
                if (server == INVALID_HANDLE_VALUE) return {};
            }
            return pipe;
        }
        case NotAFile::kDevice:
            // Every folder has NUL in it.
            return (where.parent_path() / "NUL").string();
    }
    return {};
}

bool NotAFileStandsAtItsPath(NotAFile kind) { return kind == NotAFile::kFolder; }

bool MakeSymbolicLink(const std::string& target, const std::string& link) {
    // Wine reports success without making a link, so the link must be
    // found afterwards.
    const DWORD flags = SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
    if (!CreateSymbolicLinkW(Wide(link).c_str(), Wide(target).c_str(), flags)) return false;
    const DWORD attributes = GetFileAttributesW(Wide(link).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

void EndProcessAfter(unsigned seconds) {
    std::thread([seconds] {
        Sleep(seconds * 1000);
        TerminateProcess(GetCurrentProcess(), 124);
    }).detach();
}

// Windows reports the size its files hold.
std::string FileShorterThanItsSize(int64_t) { return {}; }

// Windows has no address-space limit for a process, and Wine, where these
// tests run, does not enforce the memory limit of a job object.
bool CanLimitMemory() { return false; }
void LimitMemoryToCurrentPlus(uint64_t) {}

FileHeldOpen::FileHeldOpen(const std::string& path) {
    const HANDLE handle =
        CreateFileW(Wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) handle_ = reinterpret_cast<intptr_t>(handle);
}

FileHeldOpen::~FileHeldOpen() {
    if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

}  // namespace kestrel::testing
