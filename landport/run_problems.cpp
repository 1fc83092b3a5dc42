#include "landport/run_problems.h"

#include "console/tool_settings.h"

namespace kestrel::landport {

std::string ProblemLines(const ConsoleCapture& capture, const ProgressBar& bar) {
    std::string text;
    for (const ConsoleRecord& record : capture.Records()) {
        if (record.attribute == kAttrError || record.attribute == kAttrWarning) text += record.text;
    }
    text += bar.Messages();
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

}  // namespace kestrel::landport
