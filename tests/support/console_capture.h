// A console sink for tests: every print a test's code makes, kept as the
// (attribute, text) record of its one PrintColored call.  Header-only, so
// that the suites that link no console need not build it.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "console/console.h"
#include "core/run_context.h"

namespace kestrel {

// Keeps every print while alive.  Records of consecutive prints with the
// same attribute stay separate, one per call.
class ConsoleCapture : public ConsoleSink {
public:
    ConsoleCapture() = default;
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;

    const std::vector<ConsoleRecord>& Records() const { return records_; }
    // All printed text, attributes dropped.
    std::string Text() const {
        std::string all;
        for (const auto& record : records_) all += record.text;
        return all;
    }
    // True when some record has exactly this attribute and text.
    bool Contains(int attribute, const std::string& text) const {
        for (const auto& record : records_) {
            if (record.attribute == attribute && record.text == text) return true;
        }
        return false;
    }
    void Clear() { records_.clear(); }
    // A run of the core whose reports are recorded here.
    RunContext Run() {
        RunContext run;
        run.reporter = &reporter_;
        return run;
    }

    void Append(int attribute, std::string text) { records_.push_back({attribute, std::move(text)}); }
    void Write(int attribute, std::string text) override { Append(attribute, std::move(text)); }

private:
    std::vector<ConsoleRecord> records_;
    ConsoleReporter reporter_;
    ScopedConsoleSink installed_{*this};  // last: installed once the rest is made
};

// A run on this thread whose reports go to the console, as the tools' own
// do: to a ConsoleCapture while one is alive, else to the terminal (where a
// child's output is read).
inline RunContext ConsoleRun() {
    static ConsoleReporter reporter;
    RunContext run;
    run.reporter = &reporter;
    return run;
}

}  // namespace kestrel
