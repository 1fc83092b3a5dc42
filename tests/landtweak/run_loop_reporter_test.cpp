// Landtweak's words for the level pass: its own level headings, the shared
// lines, and the pass's findings printed while the core's problems go on to
// the run's reporter.
#include "landtweak/run_loop_reporter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "support/console_capture.h"

namespace kestrel::landtweak {
namespace {

// What reaches the run's own reporter.
class KeepingReporter : public Reporter {
public:
    void Progress(int percent) override { kept.push_back("progress " + std::to_string(percent)); }
    void Message(ReportRole role, const std::string& text) override {
        kept.push_back("message " + std::to_string(static_cast<int>(role)) + " " + text);
    }
    void OnProblem(const Problem& problem) override { kept.push_back("problem " + problem.file); }
    void OnEvent(const RunEvent& event) override { kept.push_back("event " + std::to_string(event.lod)); }
    std::vector<std::string> kept;
};

TEST(RunLoopReporter, PrintsLandtweaksLinesForTheLevelPass) {
    KeepingReporter shown;
    RunLoopReporter reporter(&shown);
    ConsoleCapture capture;
    reporter.OnEvent({.kind = RunEvent::Kind::kLevelStarted, .lod = 2});
    reporter.OnEvent({.kind = RunEvent::Kind::kLevelReady, .lod = 2, .width = 1024});
    reporter.OnEvent({.kind = RunEvent::Kind::kApplyingElevation, .lod = 2});
    reporter.OnProblem({.kind = ProblemKind::kElevationDoesNotFit, .lod = 3});
    reporter.OnEvent({.kind = RunEvent::Kind::kCalculatingNormals, .lod = 2});
    reporter.OnEvent({.kind = RunEvent::Kind::kImportingPalette, .lod = 2});
    reporter.OnProblem({.kind = ProblemKind::kImageDoesNotFit, .lod = 4});
    reporter.OnProblem({.kind = ProblemKind::kLevelDamaged, .file = "L5", .detail = "it is short", .lod = 5});
    reporter.OnEvent({.kind = RunEvent::Kind::kSavingLevel, .lod = 2});
    reporter.OnProblem({.kind = ProblemKind::kNoMemory, .lod = 1, .amount = 48, .endsRun = true});
    const std::vector<ConsoleRecord> expected = {
        {7, "\n"},
        {15, "*Reading L2 file...\n"},
        {15, "*Processing  L2 file (MapWidth:1024)\n"},
        {15, "*Applying elevation data in L2 file...\n"},
        {14, "Mapwidths of Elevation and L3 files do not match. Skipping L3 for elevation.\n"},
        {15, "*Calculating Normals for L2 file...\n"},
        {15, "*Importing TARGA image in L2 file...\n"},
        {12, "*TARGA image dimensions don't match current LOD. Skipping L4 for TGA Import.\n"},
        {12, "*ERROR: L5 cannot be used: it is short.\n"},
        {14, "*Skipping L5 file; its files are left as they were.\n"},
        {15, "*Saving L2 file...\n"},
        {12, "*ERROR: Failed to allocate memory.\nClose all open programs and try again.\n"},
    };
    EXPECT_EQ(capture.Records(), expected);
    // Events are handed on as well; the pass's findings are not.
    EXPECT_EQ(shown.kept, (std::vector<std::string>{"event 2", "event 2", "event 2", "event 2", "event 2", "event 2"}));
}

TEST(RunLoopReporter, HandsTheCoresReportsOnUnprinted) {
    KeepingReporter shown;
    RunLoopReporter reporter(&shown);
    ConsoleCapture capture;
    reporter.Progress(40);
    reporter.Message(ReportRole::kHeading, "*Writing MEA File...\n");
    reporter.OnProblem({.kind = ProblemKind::kCannotWrite, .file = "THEATER.MEA", .reason = 13});
    reporter.OnProblem({.kind = ProblemKind::kMapNotValid, .file = "Theater.map"});
    EXPECT_TRUE(capture.Records().empty());
    EXPECT_EQ(shown.kept, (std::vector<std::string>{"progress 40",
                                                    "message " + std::to_string(static_cast<int>(ReportRole::kHeading)) +
                                                        " *Writing MEA File...\n",
                                                    "problem THEATER.MEA", "problem Theater.map"}));
}

}  // namespace
}  // namespace kestrel::landtweak
