#include "console/console.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "console/environment.h"
#include "console/problem_text.h"
#include "core/text_format.h"
#include "os/terminal.h"

namespace kestrel {
namespace {

// The innermost installed sink.  Set only while no other thread prints
// (ScopedConsoleSink), so that the printing threads only read it.
ConsoleSink* g_sink = nullptr;

bool UseColours() {
    // Decided at the first use; a later change of NO_COLOR has no effect.
    static const bool enabled = StandardOutputIsTerminal() && !EnvironmentVariable("NO_COLOR");
    return enabled;
}

// Shows a print kept while a DeferredReports was alive, as it was made.
void PrintKept(int attribute, const std::string& text) { PrintColored(attribute, "%s", text.c_str()); }

}  // namespace

int AttributeFor(ReportRole role) {
    switch (role) {
        case ReportRole::kPlain: return kAttrDefault;
        case ReportRole::kReading: return kAttrReading;
        case ReportRole::kDone: return kAttrDone;
        case ReportRole::kSetting: return kAttrSetting;
        case ReportRole::kError: return kAttrError;
        case ReportRole::kProgress: return kAttrProgress;
        case ReportRole::kWarning: return kAttrWarning;
        case ReportRole::kHeading: return kAttrHeading;
    }
    return kAttrDefault;
}

// The carriage return lets the next percentage overwrite this one, and the fixed width makes "
// 5%" cover "100%".
void ConsoleReporter::Progress(int percent) { PrintColored(kAttrProgress, "%3d%%\r", percent); }

void ConsoleReporter::Message(ReportRole role, const std::string& text) {
    // Passed as an argument, so a percent sign in the text is not read as a format.
    PrintColored(AttributeFor(role), "%s", text.c_str());
}

void ConsoleReporter::OnProblem(const Problem& problem) {
    for (const ConsoleLine& line : ProblemText(problem)) PrintColored(line.attribute, "%s", line.text.c_str());
}

ScopedConsoleSink::ScopedConsoleSink(ConsoleSink& sink) : previous_(g_sink) { g_sink = &sink; }
ScopedConsoleSink::~ScopedConsoleSink() { g_sink = previous_; }

int PrintColored(int attribute, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = FormatV(format, args);
    va_end(args);

    if (DeferredReports* kept = DeferredReports::Current(); kept != nullptr) {
        const int length = static_cast<int>(text.size());
        DeferredRecord record;
        record.attribute = attribute;
        record.print = PrintKept;
        record.text = std::move(text);
        kept->Append(std::move(record));
        return length;
    }
    if (g_sink != nullptr) {
        const int length = static_cast<int>(text.size());
        g_sink->Write(attribute, std::move(text));
        return length;
    }
    return WriteToTerminal(UseColours() ? attribute : kAttrDefault, text);
}

void WaitForKey() {
    if (g_sink != nullptr || !StandardInputIsTerminal()) return;
    ReadOneKey();
}

void PauseForKey(int promptAttribute) {
    PrintColored(promptAttribute, "Press any key to exit...\n");
    WaitForKey();
}

}  // namespace kestrel
