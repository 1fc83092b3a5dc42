#include "core/problem_tally.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/run_context.h"

namespace kestrel {
namespace {

// Every call in the order it came, in a form that compares.
class CallRecorder : public Reporter {
public:
    void Progress(int percent) override { calls.push_back("progress " + std::to_string(percent)); }
    void Message(ReportRole role, const std::string& text) override {
        calls.push_back("message " + std::to_string(static_cast<int>(role)) + " " + text);
    }
    void OnProblem(const Problem& problem) override {
        problems.push_back(problem);
        calls.push_back("problem " + problem.file);
    }
    void OnEvent(const RunEvent& event) override {
        calls.push_back("event " + std::to_string(static_cast<int>(event.kind)) + " " + std::to_string(event.lod));
    }
    std::vector<std::string> calls;
    std::vector<Problem> problems;
};

Problem Counted(const std::string& file, int32_t amount) {
    return {.kind = ProblemKind::kCannotWrite, .file = file, .reason = EACCES, .amount = amount};
}

Problem Ender(const std::string& file, int32_t amount) {
    return {.kind = ProblemKind::kNoMemory, .file = file, .amount = amount, .endsRun = true};
}

TEST(ProblemTally, SumsWhatGoesOnAndKeepsWhatEndsTheRunApart) {
    const struct {
        const char* name;
        std::vector<Problem> problems;
        int32_t amount;
        std::optional<size_t> stop;  // index into problems
    } rows[] = {
        {"nothing", {}, 0, std::nullopt},
        {"three files", {Counted("a", kOneProblem), Counted("b", kOneProblem), Counted("c", kOneProblem)}, 0x300,
         std::nullopt},
        {"an image's load code beside a file", {Counted("tga", 5), Counted("mea", kOneProblem)}, 0x105, std::nullopt},
        {"a level load ends the run between two", {Counted("a", kOneProblem), Ender("L2", 48), Counted("c", kOneProblem)},
         0x200, 1},
        {"the ender first", {Ender("input", 0x1000), Counted("b", kOneProblem)}, kOneProblem, 0},
        {"only the first ender is the stop", {Ender("L1", 16), Counted("b", kOneProblem), Ender("L3", 32)},
         kOneProblem + 32, 0},
        {"a problem of no amount", {Counted("a", 0)}, 0, std::nullopt},
        {"a 32-bit sum wraps", {Counted("a", INT32_MAX), Counted("b", 1)}, INT32_MIN, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        CallRecorder shown;
        ProblemTally tally(&shown);
        RunContext run;
        run.reporter = &tally;
        for (const Problem& problem : row.problems) run.ReportProblem(problem);
        EXPECT_EQ(tally.Amount(), row.amount);
        ASSERT_EQ(tally.Stop().has_value(), row.stop.has_value());
        if (row.stop) {
            EXPECT_EQ(*tally.Stop(), row.problems[*row.stop]);
        }
        EXPECT_EQ(tally.Problems(), row.problems);
        EXPECT_EQ(shown.problems, row.problems);

        // Counting does not depend on anything being shown.
        ProblemTally silent(nullptr);
        for (const Problem& problem : row.problems) silent.OnProblem(problem);
        EXPECT_EQ(silent.Amount(), row.amount);
        EXPECT_EQ(silent.Stop(), tally.Stop());
    }
}

TEST(ProblemTally, HandsEveryReportOnInTheOrderItCame) {
    CallRecorder shown;
    ProblemTally tally(&shown);
    RunContext run;
    run.reporter = &tally;
    run.ReportEvent({RunEvent::Kind::kLevelStarted, 2});
    run.Report(ReportRole::kHeading, "*Saving L%d file...\n", 2);
    run.Progress(40);
    run.ReportProblem(Counted("Theater.L2", kOneProblem));
    run.Progress(100);
    run.ReportEvent({RunEvent::Kind::kLevelReady, 3, 64});
    run.ReportProblem(Ender("Theater.L3", 32));
    run.Report(ReportRole::kError, "after\n");
    const std::vector<std::string> expected = {
        "event 0 2",       "message 7 *Saving L2 file...\n", "progress 40", "problem Theater.L2", "progress 100",
        "event 1 3",       "problem Theater.L3",            "message 4 after\n",
    };
    EXPECT_EQ(shown.calls, expected);
}

}  // namespace
}  // namespace kestrel
