#include "landport/console_output.h"

#include <algorithm>
#include <cstdio>

#include "os/terminal.h"

namespace kestrel::landport {

ConsoleOutput::ConsoleOutput(bool quiet) : quiet_(quiet), progress_(!quiet && StandardOutputIsTerminal()) {}

void ConsoleOutput::Line(const std::string& text) const {
    if (quiet_) return;
    std::fputs(text.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void ConsoleOutput::Error(const std::string& text) const {
    std::fflush(stdout);
    std::fprintf(stderr, "landport: %s\n", text.c_str());
    std::fflush(stderr);
}

ProgressBar::~ProgressBar() {
    // A bar left unfinished (a failure) ends its line, so that the error
    // starts on one of its own.
    if (started_ && !finished_) std::fputc('\n', stdout);
}

void ProgressBar::BeginPhase(double end, int operations) {
    start_ = shown_;
    end_ = std::max(end, start_);
    operations_ = std::max(operations, 1);
    operation_ = 0;
    lastPercent_ = 0;
}

void ProgressBar::MoveTo(double fraction) {
    fraction = std::clamp(fraction, 0.0, 1.0);
    if (fraction < shown_) return;  // a bar never runs back
    shown_ = fraction;
    if (!console_.ShowsProgress()) return;
    if (!started_) {
        started_ = true;
        GDALTermProgress(0.0, nullptr, nullptr);
    }
    GDALTermProgress(fraction, nullptr, nullptr);
    if (fraction >= 1.0) finished_ = true;
}

void ProgressBar::Finish() { MoveTo(1.0); }

void ProgressBar::Progress(int percent) {
    // Each operation of the core reports 0..100 % on its own: a report below
    // the last one starts the next operation.
    if (percent < lastPercent_ && operation_ + 1 < operations_) ++operation_;
    lastPercent_ = percent;
    const double within = (operation_ + std::clamp(percent, 0, 100) / 100.0) / operations_;
    MoveTo(start_ + (end_ - start_) * within);
}

void ProgressBar::Message(ReportRole role, const std::string& text) {
    // An error report tells what went wrong, not the steps that went well.
    if (role == ReportRole::kError || role == ReportRole::kWarning) messages_ += text;
}

void ProgressBar::OnProblem(const Problem& problem) { problems_.push_back(problem); }

int CPL_STDCALL ProgressBar::GdalProgress(double complete, const char*, void* data) {
    auto* bar = static_cast<ProgressBar*>(data);
    bar->MoveTo(bar->start_ + (bar->end_ - bar->start_) * complete);
    return TRUE;
}

}  // namespace kestrel::landport
