// A console tool's error number is a sum of the amounts of its run's
// problems, except where one problem ends the run: the front door then
// decides what the number becomes (one tool keeps that problem's amount
// alone, another adds it).  A ProblemTally sits at the top of a run, in
// front of the reporter that shows the reports, and keeps the figures, so
// that no step has to thread a sum through its callers.
//
// Like every reporter it is called by one thread only (report.h): under a
// DeferrableReporter it counts the kept reports when they are handed on.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/report.h"

namespace kestrel {

class ProblemTally : public Reporter {
public:
    // Hands every report on to shown, in the order it came; none: counts
    // and shows nothing.
    explicit ProblemTally(Reporter* shown) : shown_(shown) {}

    void Progress(int percent) override;
    void Message(ReportRole role, const std::string& text) override;
    void OnProblem(const Problem& problem) override;
    void OnEvent(const RunEvent& event) override;

    // The amounts of the problems that did not end the run, summed as a
    // signed 32-bit number wraps.  A problem that ends it after the first
    // one did (met while the run was stopping) is summed here too.
    int32_t Amount() const { return amount_; }
    // The first problem that ended the run, if one did.
    const std::optional<Problem>& Stop() const { return stop_; }
    // Every problem, in the order they came.
    const std::vector<Problem>& Problems() const { return problems_; }

private:
    Reporter* const shown_;
    int32_t amount_ = 0;
    std::optional<Problem> stop_;
    std::vector<Problem> problems_;
};

}  // namespace kestrel
