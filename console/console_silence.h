// Silence for programs that run the tools' steps only to measure or shake
// them (the benchmarks and the fuzzers): nothing is printed, nothing is
// kept, and no closing pause waits.
#pragma once

#include <string>

#include "console/console.h"

namespace kestrel {

// A sink that drops every print, installed while alive.
class ConsoleSilence : public ConsoleSink {
public:
    ConsoleSilence() = default;
    ConsoleSilence(const ConsoleSilence&) = delete;
    ConsoleSilence& operator=(const ConsoleSilence&) = delete;

    void Write(int, std::string) override {}

private:
    ScopedConsoleSink installed_{*this};
};

}  // namespace kestrel
