// How the rebuild shows its level pass: each level headed in the rebuild's
// own words, the far tiles announced, the points every console tool shows
// alike in their shared words, and each problem in its own.  Messages and
// progress go on to the run's reporter as they are.
#pragma once

#include <cstdint>

#include "core/report.h"

namespace kestrel::landsmith {

class RebuildReporter : public Reporter {
public:
    // shown: the run's reporter for messages and progress; none: silent.
    explicit RebuildReporter(Reporter* shown) : shown_(shown) {}

    void Progress(int percent) override;
    void Message(ReportRole role, const std::string& text) override;
    void OnProblem(const Problem& problem) override;
    void OnEvent(const RunEvent& event) override;

    // Levels skipped for the image: each adds its amount to the error number.
    int32_t ImageMismatchAmount() const { return imageMismatchAmount_; }

private:
    Reporter* const shown_;
    int32_t imageMismatchAmount_ = 0;
};

}  // namespace kestrel::landsmith
