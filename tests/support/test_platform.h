// What the tests need of the platform beyond the standard library, one
// implementation per platform (test_platform_posix.cpp,
// test_platform_windows.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace kestrel::testing {

// Whether a process's exit status carries a whole error number (Windows:
// 32 bits) rather than 8 bits of it (POSIX).
extern const bool kExitStatusIsTheErrorNumber;

// Whether Landtweak reads the simulator's registry from a Wine prefix's
// system.reg (POSIX) rather than from the Windows registry.
extern const bool kRegistryIsAWinePrefixFile;

// The longest path, in bytes of UTF-8 (close enough for the tests), that the
// tools can open: Windows' 259 characters without the long-path prefix.
extern const size_t kLongestPath;

// Sets an environment variable of this process, or removes it (nullopt).
void SetVariable(const std::string& name, const std::optional<std::string>& value);
// An environment variable of this process as UTF-8; nothing when unset.
std::optional<std::string> GetVariable(const std::string& name);

// Ends a test program with status once its results are printed.  POSIX
// exits as usual; Windows ends the process there and then: under Wine a
// process that has made and destroyed SDL windows now and then never
// finishes exiting (the viewer's render tests, run beside others).
[[noreturn]] void EndTestProgram(int status);

// Sets or removes an environment variable and restores it when it dies.
class ScopedVariable {
public:
    ScopedVariable(const char* name, std::optional<std::string> value);
    ~ScopedVariable();
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// The things that stand where an input file should be, besides a good file.
enum class NotAFile { kFolder, kPipe, kDevice };
inline constexpr NotAFile kNotAFileKinds[] = {NotAFile::kFolder, NotAFile::kPipe, NotAFile::kDevice};
// A short name of the kind, also usable as a file name.
const char* NotAFileName(NotAFile kind);

// Puts a stand-in of the kind in place of the file at path and returns the
// path through which a program reaches it; "" when it cannot be made.
//   POSIX: path itself, holding a folder, a named pipe without a writer, or
//   a link to /dev/zero (a device that reads without end).
//   Windows: path itself for a folder; pipes and devices have no place among
//   files, so a pipe without a writer is reached as \\.\pipe\<unique>\<name>
//   and the device is NUL in path's folder (it reads as empty).
std::string PutNotAFile(const std::string& path, NotAFile kind);
// True when PutNotAFile puts the kind at the path itself, so that a program
// that forms the path on its own meets it.
bool NotAFileStandsAtItsPath(NotAFile kind);

// Makes link a symbolic link to target (a relative target is taken from the
// link's folder).  False where none can be made (Windows without the right,
// Wine).
bool MakeSymbolicLink(const std::string& target, const std::string& link);

// Ends this process after the given time: a bound on a death test's child,
// should what it runs block or never end.
void EndProcessAfter(unsigned seconds);

// A file whose reported size is larger than what can be read from it (the
// Linux kernel's small text files report a whole page); "" when there is
// none here.
std::string FileShorterThanItsSize(int64_t size);

// For death tests of allocation failures: limits this process's memory to
// what it has mapped now plus extraBytes.  Where no limit can be set (see
// CanLimitMemory: not on Windows, nor under ThreadSanitizer) the tests that
// need one are skipped.
bool CanLimitMemory();
void LimitMemoryToCurrentPlus(uint64_t extraBytes);

// Holds a file open without sharing it, as another program may do on
// Windows: while this lives nobody can write, replace or delete the file.
// POSIX has no such hold (Held() is false there: any file can be replaced).
class FileHeldOpen {
public:
    explicit FileHeldOpen(const std::string& path);
    ~FileHeldOpen();
    FileHeldOpen(const FileHeldOpen&) = delete;
    FileHeldOpen& operator=(const FileHeldOpen&) = delete;
    bool Held() const { return handle_ != -1; }

private:
    intptr_t handle_ = -1;
};

}  // namespace kestrel::testing
