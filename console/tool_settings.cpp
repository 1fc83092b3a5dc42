#include "console/tool_settings.h"

#include <cctype>

#include "console/console.h"
#include "core/elevation_breakout.h"
#include "core/terrain_normals.h"

namespace kestrel {

int16_t ParseShortNumber(const std::string& value) {
    // Blanks and the sign count toward the limit too; at most nine digits cannot overflow the
    // int64_t below.
    const std::string text = value.substr(0, kMaxNumberLength);
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t number = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) number = number * 10 + (text[i++] - '0');
    if (negative) number = -number;
    // Keeps the low 16 bits: "70000" gives 4464 and "40000" gives -25536. Text without digits
    // gives 0.
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint64_t>(number) & 0xffffu));
}

int16_t ClampMaximumPhi(int16_t value) {
    if (value <= 0) return 2;
    if (value > 157) return 157;
    return value;
}

void PrintMaximumPhi(int16_t maximumPhi) {
    PrintColored(kAttrSetting, "*Using %1.2f rad (%d deg) for maximum phi for normals...\n",
                 static_cast<double>(maximumPhi) / 100.0, MaximumPhiDegrees(maximumPhi));
}

void PrintElevationMethod(int16_t method) {
    switch (method) {
        case kElevationMethodMean: PrintColored(kAttrSetting, "*Using Simple Mean Method for Elevation...\n"); break;
        case kElevationMethodMax: PrintColored(kAttrSetting, "*Using Max Method for Elevation...\n"); break;
        default: PrintColored(kAttrSetting, "*Using RMS Method for Elevation...\n"); break;
    }
}

void PrintAllocationFailure() {
    ConsoleReporter().OnProblem(Problem{.kind = ProblemKind::kNoMemory});
}

int ExitBeforeRun(const char* toolName, const std::string& message) {
    // Passed through "%s" so that a percent sign in message is printed, not read as a format.
    PrintColored(kAttrError, "%s", message.c_str());
    PrintColored(kAttrWarning, "Type \"%s.exe ?\" for help.\n\n", toolName);
    PauseForKey(kAttrWarning);
    return kExitBeforeRun;
}

}  // namespace kestrel
