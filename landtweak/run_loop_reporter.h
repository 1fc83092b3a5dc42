// How landtweak's run loop shows the level pass: each level headed in
// landtweak's own words, the points both console tools show alike in their
// shared words (console/level_pass_text.h), and what the pass finds wrong
// with a level as landtweak's console lines.
#pragma once

#include <string>

#include "core/report.h"

namespace kestrel::landtweak {

class RunLoopReporter : public Reporter {
public:
    // Hands on to shown (none: drops) what the loop does not show itself:
    // progress, messages and the problems the core met on a file.
    explicit RunLoopReporter(Reporter* shown) : shown_(shown) {}

    void Progress(int percent) override;
    void Message(ReportRole role, const std::string& text) override;
    void OnProblem(const Problem& problem) override;
    void OnEvent(const RunEvent& event) override;

private:
    Reporter* const shown_;
};

}  // namespace kestrel::landtweak
