// Console output and the closing key pause of the console tools.
//
// Every line the tools print goes through PrintColored with a 4-bit console
// text attribute (bit 0 blue, bit 1 green, bit 2 red, bit 3 intensity).  On a
// terminal the attribute becomes an ANSI colour; when standard output is not
// a terminal, or NO_COLOR is set, plain text is written.  A ConsoleSink
// installed with ScopedConsoleSink receives the (attribute, text) pairs
// instead: ConsoleSilence (console_silence.h) drops them, and the tests'
// capture keeps them.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/deferred_reports.h"
#include "core/problem.h"
#include "core/report.h"
#include "core/run_context.h"

namespace kestrel {

// Attributes by role.
inline constexpr int kAttrDefault = 7;
inline constexpr int kAttrReading = 3;
inline constexpr int kAttrDone = 10;
inline constexpr int kAttrSetting = 11;
inline constexpr int kAttrError = 12;
inline constexpr int kAttrProgress = 13;
inline constexpr int kAttrWarning = 14;
inline constexpr int kAttrHeading = 15;

struct ConsoleRecord {
    int attribute;
    std::string text;
    bool operator==(const ConsoleRecord&) const = default;
};

// A line as PrintColored prints it: one call, one record.
using ConsoleLine = ConsoleRecord;

// The attribute in which a role of the terrain core's reports is shown.
int AttributeFor(ReportRole role);

// Shows the terrain core's reports on the console: each message in the
// attribute of its role, progress as "%3d%%\r" so that the line overwrites
// itself, and a problem in the words the tools print for it.  Events are
// the front doors' own to show.
class ConsoleReporter : public Reporter {
public:
    void Progress(int percent) override;
    void Message(ReportRole role, const std::string& text) override;
    void OnProblem(const Problem& problem) override;
};

// The deferral lives in the core (core/deferred_reports.h), so that core
// code can keep its reports without the console; PrintColored keeps its
// prints in the same sink, so prints and reports stay one sequence.  These
// are the console's older names for it.
using DeferredOutput = DeferredReports;
inline void PrintRecords(const std::vector<DeferredRecord>& records) { ReplayRecords(records); }

// Where PrintColored's text goes instead of the terminal while the sink is
// installed.  It is called by the thread that prints (a print kept by a
// DeferredReports reaches it when it is shown).
class ConsoleSink {
public:
    virtual ~ConsoleSink() = default;
    virtual void Write(int attribute, std::string text) = 0;
};

// While alive, every PrintColored call goes to sink instead of the
// terminal, and WaitForKey never waits; so does every report of the
// terrain core made in a run whose reporter is a ConsoleReporter.  Nested
// ones send to the innermost.  Install it before the threads that print
// start and end it after they have ended.
class ScopedConsoleSink {
public:
    explicit ScopedConsoleSink(ConsoleSink& sink);
    ~ScopedConsoleSink();
    ScopedConsoleSink(const ScopedConsoleSink&) = delete;
    ScopedConsoleSink& operator=(const ScopedConsoleSink&) = delete;

private:
    ConsoleSink* previous_;
};

// Prints the printf-style format in the given attribute, then restores the
// default attribute.  Returns what the print returned.
int PrintColored(int attribute, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Prints "Press any key to exit...\n" in the given attribute, then waits for
// one key press (no echo, no Enter) when standard input is a terminal.
void PauseForKey(int promptAttribute);

// Waits for one key press when standard input is a terminal; returns at once
// otherwise and while a ConsoleSink is installed.
void WaitForKey();

}  // namespace kestrel
