#include "landtweak/run_loop_reporter.h"

#include "console/console.h"
#include "console/level_pass_text.h"
#include "console/problem_text.h"
#include "console/tool_settings.h"

namespace kestrel::landtweak {
namespace {

// What the pass itself finds wrong with a level.  The loop has always
// printed these on the console, whichever reporter the run has: a program
// that runs the loop under its own reporter reads them from there.
bool FoundByThePass(ProblemKind kind) {
    return kind == ProblemKind::kLevelDamaged || kind == ProblemKind::kNoMemory ||
           kind == ProblemKind::kElevationDoesNotFit || kind == ProblemKind::kImageDoesNotFit;
}

}  // namespace

void RunLoopReporter::Progress(int percent) {
    if (shown_ != nullptr) shown_->Progress(percent);
}

void RunLoopReporter::Message(ReportRole role, const std::string& text) {
    if (shown_ != nullptr) shown_->Message(role, text);
}

void RunLoopReporter::OnProblem(const Problem& problem) {
    if (!FoundByThePass(problem.kind)) {
        if (shown_ != nullptr) shown_->OnProblem(problem);
        return;
    }
    for (const ConsoleLine& line : ProblemText(problem)) PrintColored(line.attribute, "%s", line.text.c_str());
}

void RunLoopReporter::OnEvent(const RunEvent& event) {
    switch (event.kind) {
        case RunEvent::Kind::kLevelStarted:
            PrintColored(kAttrDefault, "\n");
            PrintColored(kAttrHeading, "*Reading L%d file...\n", event.lod);
            break;
        case RunEvent::Kind::kLevelReady:
            PrintColored(kAttrHeading, "*Processing  L%d file (MapWidth:%d)\n", event.lod, event.width);
            break;
        default:
            if (const std::optional<ConsoleLine> line = LevelPassLine(event)) {
                PrintColored(line->attribute, "%s", line->text.c_str());
            }
            break;
    }
    if (shown_ != nullptr) shown_->OnEvent(event);
}

}  // namespace kestrel::landtweak
