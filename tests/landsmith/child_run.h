// Runs a piece of Landsmith apart from the test, for the tests of bad input:
// a reader that blocks on a pipe or reads a device without end must fail
// the test, not hang it.  The run is stopped after a time bound (a guard
// against hangs, not a measurement).
//   POSIX: in a forked child, which may not take more than a fixed amount of
//   memory beyond what it inherited and which a crash ends alone.
//   Windows: on a thread of the test program (a closure cannot be handed to
//   another process); a run that does not end in time fails the test and
//   ends the test program, as a thread cannot be stopped safely.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "console/console.h"
#include "support/test_platform.h"

namespace kestrel::testing {

struct ChildLimits {
    // The run is stopped after this many seconds: a bound that finds a hang,
    // generous enough for a run on a loaded machine (under Wine above all)
    // never to reach it.
    unsigned seconds = 300;
    // With a value >= 0, writes beyond this file size fail with EFBIG ("File
    // too large"): a write failure with a known reason, for any user.  Only
    // where kChildFileSizeLimits is true.
    int64_t fileSizeBytes = -1;
};

// Whether ChildLimits::fileSizeBytes can be honoured: a POSIX resource
// limit that Windows has no counterpart of.
extern const bool kChildFileSizeLimits;

struct ChildResult {
    bool finished = false;  // body returned
    std::string ending;     // how it ended otherwise (a signal, the time bound)
    int32_t value = 0;      // what body returned
    std::vector<ConsoleRecord> records;  // what it printed

    bool Contains(int attribute, const std::string& text) const;
    // The way the run ended and its output, for failure messages.
    std::string Describe() const;
};

ChildResult RunInChild(const std::function<int32_t()>& body, const ChildLimits& limits = {});

}  // namespace kestrel::testing
