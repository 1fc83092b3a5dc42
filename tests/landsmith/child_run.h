// Runs a piece of Landsmith in a child process, for the tests of bad input:
// a reader that blocks on a pipe, reads a device without end or crashes ends
// the child, not the test program.  The child stops itself after a time
// bound (a guard against hangs, not a measurement) and may not take more
// than a fixed amount of memory beyond what it inherited.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "console/console.h"

namespace kestrel::testing {

struct ChildLimits {
    // SIGALRM ends the child after this many seconds.
    unsigned seconds = 30;
    // With a value >= 0, writes beyond this file size fail with EFBIG ("File
    // too large"): a write failure with a known reason, for any user.
    int64_t fileSizeBytes = -1;
};

struct ChildResult {
    bool finished = false;  // body returned; false when a signal ended the child
    int signal = 0;         // that signal (SIGALRM: it did not end in time)
    int32_t value = 0;      // what body returned
    std::vector<ConsoleRecord> records;  // what it printed

    bool Contains(int attribute, const std::string& text) const;
    // The way the child ended and its output, for failure messages.
    std::string Describe() const;
};

ChildResult RunInChild(const std::function<int32_t()>& body, const ChildLimits& limits = {});

// The things that stand where an input file should be, besides a good file.
enum class NotAFile { kFolder, kPipe, kEndlessDevice };
inline constexpr NotAFile kNotAFileKinds[] = {NotAFile::kFolder, NotAFile::kPipe, NotAFile::kEndlessDevice};
// A short name of the kind, also usable as a file name.
const char* NotAFileName(NotAFile kind);
// Replaces whatever is at path by a folder, a named pipe without a writer,
// or a link to /dev/zero.  False when that cannot be made.
bool PutNotAFile(const std::string& path, NotAFile kind);

}  // namespace kestrel::testing
