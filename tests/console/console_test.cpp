#include "console/console.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "console/console_silence.h"
#include "console/environment.h"
#include "console/problem_text.h"
#include "core/problem.h"
#include "os/processors.h"
#include "os/terminal.h"
#include "support/test_platform.h"
#include "support/console_capture.h"

namespace kestrel {
namespace {

// Blue and red swap places between the two numberings: 6 (green and red) gives 30 + 2 + 1 = 33,
// and 12 (red with intensity) gives 90 + 1 = 91.
TEST(Console, AttributesMapOntoAnsiColours) {
    // Console bits: 1 blue, 2 green, 4 red, 8 intensity.
    const std::pair<int, const char*> cases[] = {
        {7, ""},          {8, "\x1b[90m"},  {2, "\x1b[32m"},  {3, "\x1b[36m"},  {6, "\x1b[33m"},  {10, "\x1b[92m"},
        {11, "\x1b[96m"}, {12, "\x1b[91m"}, {13, "\x1b[95m"}, {14, "\x1b[93m"}, {15, "\x1b[97m"}, {1, "\x1b[34m"},
    };
    for (const auto& [attribute, sequence] : cases) EXPECT_EQ(sequence, AnsiSequenceFor(attribute)) << attribute;
}

TEST(Console, CaptureRecordsEveryPrintWithItsAttribute) {
    ConsoleCapture capture;
    // 5 is the number of characters after formatting: two spaces, the 7, the percent sign and the
    // carriage return.
    EXPECT_EQ(5, PrintColored(kAttrProgress, "%3d%%\r", 7));
    PrintColored(kAttrDone, "Done\n");
    PauseForKey(kAttrWarning);  // never waits while captured
    const std::vector<ConsoleRecord> expected = {
        {kAttrProgress, "  7%\r"}, {kAttrDone, "Done\n"}, {kAttrWarning, "Press any key to exit...\n"}};
    EXPECT_EQ(expected, capture.Records());
    EXPECT_EQ("  7%\rDone\nPress any key to exit...\n", capture.Text());
}

// Prints go to the innermost sink installed: a silence drops them, and once
// it ends the sink outside it receives again; with no sink left they reach
// the terminal again.
TEST(Console, PrintsGoToTheInnermostSink) {
    std::vector<ConsoleRecord> outerRecords;
    {
        ConsoleCapture outer;
        PrintColored(kAttrReading, "before\n");
        {
            ConsoleSilence silence;
            EXPECT_EQ(8, PrintColored(kAttrError, "dropped\n"));
            PauseForKey(kAttrWarning);
            ConsoleCapture inner;
            PrintColored(kAttrDone, "inner\n");
            EXPECT_EQ(inner.Records(), (std::vector<ConsoleRecord>{{kAttrDone, "inner\n"}}));
        }
        PrintColored(kAttrHeading, "after\n");
        outerRecords = outer.Records();
    }
    EXPECT_EQ(outerRecords, (std::vector<ConsoleRecord>{{kAttrReading, "before\n"}, {kAttrHeading, "after\n"}}));
}

// Reports made through a DeferrableReporter while a DeferredOutput is alive
// wait their turn with the prints, on any thread, and are kept again when
// handed on while the thread keeps its own.
TEST(Console, KeptReportsWaitTheirTurnWithThePrints) {
    ConsoleReporter console;
    DeferrableReporter deferrable(&console);
    ConsoleCapture capture;
    std::vector<DeferredRecord> kept;
    std::thread([&] {
        DeferredOutput output;
        PrintColored(kAttrHeading, "*Saving\n");
        deferrable.Progress(50);
        deferrable.Message(ReportRole::kDone, "Done\n");
        kept = output.Take();
    }).join();
    std::vector<DeferredRecord> keptAgain;
    {
        DeferredOutput output;
        deferrable.Message(ReportRole::kWarning, "first\n");
        PrintRecords(kept);
        PrintColored(kAttrDefault, "after\n");
        keptAgain = output.Take();
    }
    EXPECT_TRUE(capture.Records().empty());
    PrintRecords(keptAgain);
    const std::vector<ConsoleRecord> expected = {{kAttrWarning, "first\n"},
                                                 {kAttrHeading, "*Saving\n"},
                                                 {kAttrProgress, " 50%\r"},
                                                 {kAttrDone, "Done\n"},
                                                 {kAttrDefault, "after\n"}};
    EXPECT_EQ(expected, capture.Records());
    // Without a DeferredOutput a report goes straight on; none goes nowhere.
    capture.Clear();
    deferrable.Progress(7);
    DeferrableReporter(nullptr).Message(ReportRole::kError, "lost\n");
    EXPECT_EQ((std::vector<ConsoleRecord>{{kAttrProgress, "  7%\r"}}), capture.Records());
}

// Every call with the thread that made it; locked, so that a call from the
// wrong thread fails the test instead of racing.
class ThreadRecorder : public Reporter {
public:
    struct Call {
        std::thread::id thread;
        std::string what;
        bool operator==(const Call&) const = default;
    };
    void Progress(int percent) override { Add("progress " + std::to_string(percent)); }
    void Message(ReportRole role, const std::string& text) override {
        Add("message " + std::to_string(AttributeFor(role)) + " " + text);
    }
    void OnProblem(const Problem& problem) override {
        Add("problem " + std::to_string(static_cast<int>(problem.kind)) + " " + problem.file + " " +
            std::to_string(problem.reason) + (problem.endsRun ? " ends" : ""));
    }
    void OnEvent(const RunEvent& event) override {
        Add("event " + std::to_string(static_cast<int>(event.kind)) + " L" + std::to_string(event.lod) + " " +
            std::to_string(event.width));
    }
    std::vector<Call> Calls() {
        const std::lock_guard lock(mutex_);
        return calls_;
    }

private:
    void Add(std::string what) {
        const std::lock_guard lock(mutex_);
        calls_.push_back({std::this_thread::get_id(), std::move(what)});
    }
    std::mutex mutex_;
    std::vector<Call> calls_;
};

// Problems and events met on a thread of its own are kept like its other
// reports and reach the reporter on the thread that shows them, each in its
// place; shown on the console, a file that could not be written reads as
// the tools have always printed it.
TEST(Console, KeptProblemsAndEventsReachTheReporterOnTheShowingThreadInOrder) {
    ThreadRecorder recorder;
    DeferrableReporter deferrable(&recorder);
    const Problem cannotWrite{.kind = ProblemKind::kCannotWrite, .file = "terrain/Theater.L2", .reason = EACCES};
    const Problem noMemory{.kind = ProblemKind::kNoMemory, .lod = 3, .amount = 48, .endsRun = true};
    std::vector<DeferredRecord> kept;
    std::thread([&] {
        DeferredOutput output;
        RunContext run;
        run.reporter = &deferrable;
        run.ReportEvent({RunEvent::Kind::kLevelStarted, 2});
        run.ReportEvent({RunEvent::Kind::kLevelReady, 2, 128});
        run.Report(ReportRole::kHeading, "*Saving L%d file...\n", 2);
        run.Progress(50);
        run.ReportProblem(cannotWrite);
        PrintColored(kAttrHeading, "printed\n");
        run.ReportProblem(noMemory);
        kept = output.Take();
    }).join();
    EXPECT_TRUE(recorder.Calls().empty());
    ConsoleCapture capture;
    PrintRecords(kept);
    const std::thread::id here = std::this_thread::get_id();
    const std::vector<ThreadRecorder::Call> expected = {
        {here, "event 0 L2 0"},
        {here, "event 1 L2 128"},
        {here, "message 15 *Saving L2 file...\n"},
        {here, "progress 50"},
        {here, "problem 0 terrain/Theater.L2 " + std::to_string(EACCES)},
        {here, "problem 3  0 ends"},
    };
    EXPECT_EQ(recorder.Calls(), expected);
    EXPECT_EQ(capture.Records(), (std::vector<ConsoleRecord>{{kAttrHeading, "printed\n"}}));

    ConsoleReporter console;
    capture.Clear();
    std::vector<ConsoleRecord> wordedSo;
    for (const ConsoleLine& line : ProblemText(cannotWrite)) wordedSo.push_back({line.attribute, line.text});
    ASSERT_EQ(wordedSo.size(), 1u);
    std::thread([&] {
        DeferredOutput output;
        DeferrableReporter(&console).OnProblem(cannotWrite);
        kept = output.Take();
    }).join();
    PrintRecords(kept);
    EXPECT_EQ(capture.Records(), wordedSo);
}

// The environment a front door reads: the number of workers and the
// flushing policy, empty variables counting as unset.
TEST(Environment, WorkersAndFlushingAsTheVariablesSay) {
    // Zero, negative numbers and trailing letters all fall back to every processor, while 5000 is
    // cut to 1024. For the flushing variable, "0" counts like unset, and "1" and "yes" both turn
    // flushing off.
    const struct {
        std::optional<std::string> threads;
        std::optional<std::string> noFlush;
        size_t workers;  // 0: every processor
        bool flushToDisk;
    } rows[] = {
        {std::nullopt, std::nullopt, 0, true},
        {"3", "1", 3, false},
        {"1", "0", 1, true},
        {"", "", 0, true},
        {"0", "yes", 0, false},
        {"-2", std::nullopt, 0, true},
        {"2x", std::nullopt, 0, true},
        {"5000", std::nullopt, 1024, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.threads.value_or("(unset)") + " " + row.noFlush.value_or("(unset)"));
        const testing::ScopedVariable threads("KESTREL_THREADS", row.threads);
        const testing::ScopedVariable noFlush("KESTREL_NO_FLUSH", row.noFlush);
        const RunEnvironment environment = ReadRunEnvironment();
        EXPECT_EQ(row.workers == 0 ? UsableProcessorCount() : row.workers, environment.workers);
        EXPECT_EQ(row.flushToDisk, environment.flushToDisk);
    }
    // The ë takes two bytes in UTF-8, so a value read through another code page would not compare
    // equal.
    const testing::ScopedVariable word("KESTREL_TEST_WORD", "Zoë");
    EXPECT_EQ(std::optional<std::string>("Zoë"), EnvironmentVariable("KESTREL_TEST_WORD"));
    const testing::ScopedVariable empty("KESTREL_TEST_WORD", "");
    EXPECT_EQ(std::nullopt, EnvironmentVariable("KESTREL_TEST_WORD"));
}

}  // namespace
}  // namespace kestrel
