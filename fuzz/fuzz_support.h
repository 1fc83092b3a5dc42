// Shared pieces of the libFuzzer targets: the check whose failure is a
// finding, a scratch folder of the process on a memory file system, file
// helpers, and the seed corpus that every target writes of its own when the
// runner asks for it (KESTREL_FUZZ_SEEDS=FOLDER), so that no seed file is
// ever committed.
#pragma once

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "core/run_context.h"

// A broken promise of the code under test: report it and crash, which
// libFuzzer records as a finding with its input.
#define KESTREL_FUZZ_CHECK(condition)                                                                  \
    do {                                                                                               \
        if (!(condition)) {                                                                            \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);         \
            __builtin_trap();                                                                          \
        }                                                                                              \
    } while (0)

namespace kestrel::fuzz {

inline std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

inline bool WriteFile(const std::string& path, std::span<const uint8_t> bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return out.good();
}

// The file's bytes; empty when it cannot be read.
inline std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void RemoveTree(const std::string& path) {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

namespace detail {

inline std::string& ScratchPathStorage() {
    static std::string path;
    return path;
}

inline void RemoveScratch() {
    if (!ScratchPathStorage().empty()) RemoveTree(ScratchPathStorage());
}

// Removes the scratch folders of earlier runs of this target whose process
// is gone (a crash ends a run without its exit handlers).
inline void RemoveStaleScratch(const std::string& parent, const std::string& prefix) {
    DIR* dir = ::opendir(parent.c_str());
    if (dir == nullptr) return;
    std::vector<std::string> stale;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        const long pid = std::strtol(name.c_str() + prefix.size(), nullptr, 10);
        if (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) stale.push_back(parent + "/" + name);
    }
    ::closedir(dir);
    for (const std::string& path : stale) RemoveTree(path);
}

}  // namespace detail

// A folder of this process for the files a target reads and writes: on
// /dev/shm when there is one (no disk traffic), made on first use and
// removed at exit.  tag names the target.
inline const std::string& ScratchFolder(const std::string& tag) {
    std::string& path = detail::ScratchPathStorage();
    if (!path.empty()) return path;
    struct stat info {};
    std::string parent = "/dev/shm";
    if (::stat(parent.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || ::access(parent.c_str(), W_OK) != 0) {
        const char* temporary = std::getenv("TMPDIR");
        parent = temporary != nullptr && *temporary != '\0' ? temporary : "/tmp";
    }
    const std::string prefix = "kestrel-fuzz-" + tag + "-";
    detail::RemoveStaleScratch(parent, prefix);
    path = parent + "/" + prefix + std::to_string(::getpid());
    RemoveTree(path);
    std::error_code error;
    std::filesystem::create_directories(path, error);
    if (error) {
        std::fprintf(stderr, "cannot make the scratch folder %s\n", path.c_str());
        std::abort();
    }
    std::atexit(detail::RemoveScratch);
    return path;
}

// Where a target puts its seed corpus.
class Seeds {
public:
    explicit Seeds(std::string folder) : folder_(std::move(folder)) {}

    void Add(const std::string& name, std::span<const uint8_t> bytes) {
        if (!WriteFile(folder_ + "/" + name, bytes)) failed_ = true;
    }
    void Add(const std::string& name, const std::string& text) { Add(name, Bytes(text)); }

    // Entries of a libFuzzer dictionary (FOLDER.dict), for text formats whose
    // keywords random mutation would seldom spell.
    void Dictionary(const std::vector<std::string>& entries) {
        std::string text;
        for (const std::string& entry : entries) {
            text += '"';
            for (const unsigned char c : entry) {
                if (c == '"' || c == '\\' || c < 0x20 || c >= 0x7f) {
                    static const char kHex[] = "0123456789ABCDEF";
                    text += "\\x";
                    text += kHex[c >> 4];
                    text += kHex[c & 15];
                } else {
                    text += static_cast<char>(c);
                }
            }
            text += "\"\n";
        }
        if (!WriteFile(folder_ + ".dict", Bytes(text))) failed_ = true;
    }

    // A folder for files a generator writes before they are read back.
    std::string WorkFolder() const { return folder_ + ".work"; }
    const std::string& Folder() const { return folder_; }
    bool Failed() const { return failed_; }

private:
    std::string folder_;
    bool failed_ = false;
};

// Called from LLVMFuzzerInitialize: when the runner asks for the seed corpus
// (KESTREL_FUZZ_SEEDS=FOLDER), write(seeds) fills FOLDER and the process
// ends, with 0 on success.
inline void WriteSeedsIfAsked(void (*write)(Seeds&)) {
    const char* folder = std::getenv("KESTREL_FUZZ_SEEDS");
    if (folder == nullptr || *folder == '\0') return;
    Seeds seeds(folder);
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    std::filesystem::create_directories(seeds.WorkFolder(), error);
    if (!error) write(seeds);
    RemoveTree(seeds.WorkFolder());
    std::exit(error || seeds.Failed() ? 1 : 0);
}

// The run of the targets' file work: on this thread, silent, and unflushed
// (scratch work never needs to survive a power cut).
inline const RunContext& Unflushed() {
    static const RunContext run{nullptr, nullptr, nullptr, false};
    return run;
}

}  // namespace kestrel::fuzz
