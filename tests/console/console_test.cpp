#include "console/console.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "console/environment.h"
#include "os/processors.h"
#include "os/terminal.h"
#include "support/test_platform.h"

namespace kestrel {
namespace {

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
    EXPECT_EQ(5, PrintColored(kAttrProgress, "%3d%%\r", 7));
    PrintColored(kAttrDone, "Done\n");
    PauseForKey(kAttrWarning);  // never waits while captured
    const std::vector<ConsoleRecord> expected = {
        {kAttrProgress, "  7%\r"}, {kAttrDone, "Done\n"}, {kAttrWarning, "Press any key to exit...\n"}};
    EXPECT_EQ(expected, capture.Records());
    EXPECT_EQ("  7%\rDone\nPress any key to exit...\n", capture.Text());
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

// The environment a front door reads: the number of workers and the
// flushing policy, empty variables counting as unset.
TEST(Environment, WorkersAndFlushingAsTheVariablesSay) {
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
    const testing::ScopedVariable word("KESTREL_TEST_WORD", "Zoë");
    EXPECT_EQ(std::optional<std::string>("Zoë"), EnvironmentVariable("KESTREL_TEST_WORD"));
    const testing::ScopedVariable empty("KESTREL_TEST_WORD", "");
    EXPECT_EQ(std::nullopt, EnvironmentVariable("KESTREL_TEST_WORD"));
}

}  // namespace
}  // namespace kestrel
