// What landport prints: result lines on standard output (none with -q),
// errors on standard error as "landport: FILE: reason", and a progress bar
// of GDAL's kind ("0...10...20...") on a terminal only.
#pragma once

#include <string>
#include <vector>

#include <gdal.h>

#include "console/console.h"
#include "core/report.h"

namespace kestrel::landport {

class ConsoleOutput {
public:
    explicit ConsoleOutput(bool quiet);

    void Line(const std::string& text) const;  // a line of the result, '\n' added
    void Error(const std::string& text) const;  // "landport: " + text + '\n', always
    bool ShowsProgress() const { return progress_; }

private:
    bool quiet_;
    bool progress_;
};

// A progress bar over a whole command: each phase owns a share of it, and
// GDAL's progress callback and the terrain core's reports move it on.  Like
// every reporter it is called by the command's own thread only (report.h);
// it has no lock.
class ProgressBar : public Reporter {
public:
    explicit ProgressBar(const ConsoleOutput& console) : console_(console) {}
    ~ProgressBar() override;

    // The bar now runs from its current place to end (0..1) through the
    // phase's own 0..100 %, or its reports of 0..100 % per operation for
    // operations of the core (count of them expected).
    void BeginPhase(double end, int operations = 1);
    void Finish();  // fills the bar

    // Reporter: the core's progress and messages (its errors and warnings
    // are kept for an error report, nothing is printed), and its problems,
    // kept as they came for the same report.
    void Progress(int percent) override;
    void Message(ReportRole role, const std::string& text) override;
    void OnProblem(const Problem& problem) override;
    const std::string& Messages() const { return messages_; }
    const std::vector<Problem>& Problems() const { return problems_; }

    // GDAL's GDALProgressFunc, with the bar as its data.
    static int CPL_STDCALL GdalProgress(double complete, const char* message, void* bar);

private:
    void MoveTo(double fraction);

    const ConsoleOutput& console_;
    double start_ = 0, end_ = 0, shown_ = 0;
    int operations_ = 1, operation_ = 0, lastPercent_ = 0;
    bool started_ = false, finished_ = false;
    std::string messages_;
    std::vector<Problem> problems_;
};

// The console tools' lines (problem_text.h, run_report.h) in landport's
// words: joined, without the marks they start with ("*", "*ERROR: ") and
// without the last line's end.
std::string PlainText(const std::vector<ConsoleLine>& lines);

// The error report of a run that replaced none of its files, from what the
// bar kept: what the run found wrong in the theater, then what became of
// its files (run_report.h's RunEndLines), then the core's error messages
// and the files that could not be written, each with why.
std::string RunProblemText(const ProgressBar& bar, const std::vector<ConsoleLine>& endLines);

}  // namespace kestrel::landport
