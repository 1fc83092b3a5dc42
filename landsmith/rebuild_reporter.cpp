#include "landsmith/rebuild_reporter.h"

#include "console/console.h"
#include "console/level_pass_text.h"
#include "console/problem_text.h"

namespace kestrel::landsmith {

void RebuildReporter::Progress(int percent) {
    if (shown_ != nullptr) shown_->Progress(percent);
}

void RebuildReporter::Message(ReportRole role, const std::string& text) {
    if (shown_ != nullptr) shown_->Message(role, text);
}

void RebuildReporter::OnProblem(const Problem& problem) {
    if (problem.kind == ProblemKind::kImageDoesNotFit) imageMismatchAmount_ += problem.amount;
    for (const ConsoleLine& line : ProblemText(problem)) PrintColored(line.attribute, "%s", line.text.c_str());
}

void RebuildReporter::OnEvent(const RunEvent& event) {
    switch (event.kind) {
        case RunEvent::Kind::kLevelStarted:
            PrintColored(kAttrHeading, "\n******Processing L%d file...******\n", event.lod);
            return;
        case RunEvent::Kind::kMakingFarTiles:
            PrintColored(kAttrHeading, "*Calculating and saving Fartiles for L%d file...\n", event.lod);
            return;
        default: break;
    }
    if (const std::optional<ConsoleLine> line = LevelPassLine(event)) {
        PrintColored(line->attribute, "%s", line->text.c_str());
    }
}

}  // namespace kestrel::landsmith
