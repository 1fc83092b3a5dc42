// Reports kept while work runs on a thread of its own, and handed on later,
// in order, by the thread that shows the rest: a run's reporter is then
// only ever called by that thread (report.h), and what the user sees is
// what one thread would have shown.
//
// The console keeps its own prints in the same sink (console.h:
// PrintColored), so that prints and reports stay one sequence.
#pragma once

#include <string>
#include <vector>

#include "core/problem.h"
#include "core/report.h"

namespace kestrel {

// A print or a report kept by DeferredReports.
struct DeferredRecord {
    enum class Kind { kPrint, kProgress, kMessage, kProblem, kEvent };
    Kind kind = Kind::kPrint;
    int attribute = 7;             // a print's console attribute
    // A print's: makes it again, as the console would have made it (so it
    // is kept again while a DeferredReports is alive).
    void (*print)(int attribute, const std::string& text) = nullptr;
    Reporter* reporter = nullptr;  // a report's: the reporter it goes to
    int percent = 0;               // a progress report's
    ReportRole role = ReportRole::kPlain;  // a message's
    std::string text;              // a print's or a message's
    Problem problem;               // a problem's
    RunEvent event;                // an event's
};

// While alive, the reports this thread makes through a DeferrableReporter
// (and the console's prints) are kept here in the order they were made
// instead of handed on.  Nested ones keep to the innermost.
class DeferredReports {
public:
    DeferredReports();
    ~DeferredReports();
    DeferredReports(const DeferredReports&) = delete;
    DeferredReports& operator=(const DeferredReports&) = delete;

    // The innermost alive on this thread, or none.
    static DeferredReports* Current();

    // The kept prints and reports, taken away from this object.
    std::vector<DeferredRecord> Take() { return std::move(records_); }
    void Append(DeferredRecord record) { records_.push_back(std::move(record)); }

private:
    std::vector<DeferredRecord> records_;
    DeferredReports* previous_;
};

// Shows the kept prints again and hands the kept reports to their
// reporters, in order; kept again while a DeferredReports is alive on this
// thread.
void ReplayRecords(const std::vector<DeferredRecord>& records);

// A run's reporter for work that reports on threads of its own: it hands
// each report on to reporter at once, or, while a DeferredReports is alive
// on the reporting thread, keeps it there.  Calling it from several threads
// at once is safe; each report reaches reporter on one thread only.
class DeferrableReporter : public Reporter {
public:
    explicit DeferrableReporter(Reporter* reporter) : reporter_(reporter) {}
    void Progress(int percent) override;
    void Message(ReportRole role, const std::string& text) override;
    void OnProblem(const Problem& problem) override;
    void OnEvent(const RunEvent& event) override;

private:
    Reporter* const reporter_;  // none: silent
};

}  // namespace kestrel
