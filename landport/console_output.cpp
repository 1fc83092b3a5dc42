#include "landport/console_output.h"

#include <algorithm>
#include <cstdio>

#include "console/problem_text.h"
#include "os/terminal.h"

namespace kestrel::landport {
namespace {

// The console tools start their lines with "*", and errors with
// "*ERROR: "; landport's lines name the file first instead.
std::string WithoutConsoleMarks(const std::string& text) {
    std::string plain;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        std::string line = text.substr(start, end - start);
        for (const char* mark : {"*ERROR: ", "ERROR: ", "*"}) {
            if (line.rfind(mark, 0) == 0) {
                line.erase(0, std::char_traits<char>::length(mark));
                break;
            }
        }
        plain += line;
        start = end;
    }
    while (!plain.empty() && (plain.back() == '\n' || plain.back() == '\r')) plain.pop_back();
    return plain;
}

// A file that could not be written, or a Theater.map that cannot take the
// palette: the run's own writing, not the theater it read.
bool ConcernsWrittenFile(const Problem& problem) {
    return problem.kind == ProblemKind::kCannotWrite || problem.kind == ProblemKind::kMapNotValid;
}

std::string JoinedText(const std::vector<ConsoleLine>& lines) {
    std::string text;
    for (const ConsoleLine& line : lines) text += line.text;
    return text;
}

}  // namespace

std::string PlainText(const std::vector<ConsoleLine>& lines) { return WithoutConsoleMarks(JoinedText(lines)); }

std::string RunProblemText(const ProgressBar& bar, const std::vector<ConsoleLine>& endLines) {
    std::string text;
    for (const Problem& problem : bar.Problems()) {
        if (!ConcernsWrittenFile(problem)) text += JoinedText(ProblemText(problem));
    }
    text += JoinedText(endLines);
    text += bar.Messages();
    for (const Problem& problem : bar.Problems()) {
        if (ConcernsWrittenFile(problem)) text += JoinedText(ProblemText(problem));
    }
    return WithoutConsoleMarks(text);
}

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
