#include "landport/run_problems.h"

#include "console/problem_text.h"
#include "console/tool_settings.h"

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

}  // namespace

std::string ProblemLines(const ConsoleCapture& capture, const ProgressBar& bar) {
    // What the console tools' loop printed as errors and warnings, then the
    // core's own error messages and problems, as the bar kept them.
    std::string text;
    for (const ConsoleRecord& record : capture.Records()) {
        if (record.attribute == kAttrError || record.attribute == kAttrWarning) text += record.text;
    }
    text += bar.Messages();
    for (const Problem& problem : bar.Problems()) {
        for (const ConsoleLine& line : ProblemText(problem)) text += line.text;
    }
    return WithoutConsoleMarks(text);
}

std::string RecoveryNote(ConsoleCapture& capture) {
    const std::string recovered = WithoutConsoleMarks(capture.Text());
    capture.Clear();
    return recovered.empty() ? recovered : "Note: " + recovered;
}

}  // namespace kestrel::landport
