#include "core/problem_tally.h"

namespace kestrel {

void ProblemTally::Progress(int percent) {
    if (shown_ != nullptr) shown_->Progress(percent);
}

void ProblemTally::Message(ReportRole role, const std::string& text) {
    if (shown_ != nullptr) shown_->Message(role, text);
}

void ProblemTally::OnProblem(const Problem& problem) {
    problems_.push_back(problem);
    if (problem.endsRun && !stop_) {
        stop_ = problem;
    } else {
        // The error number is a 32-bit sum: it wraps rather than overflows.
        amount_ = static_cast<int32_t>(static_cast<uint32_t>(amount_) + static_cast<uint32_t>(problem.amount));
    }
    if (shown_ != nullptr) shown_->OnProblem(problem);
}

void ProblemTally::OnEvent(const RunEvent& event) {
    if (shown_ != nullptr) shown_->OnEvent(event);
}

}  // namespace kestrel
