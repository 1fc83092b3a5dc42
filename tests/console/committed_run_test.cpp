#include "console/run_report.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "console/console.h"
#include "core/file_commit.h"
#include "core/file_system.h"
#include "os/platform_files.h"
#include "os/read_only_file.h"
#include "support/commit_fixtures.h"
#include "support/test_support.h"
#include "support/console_capture.h"

namespace kestrel {

// Records shown as text when a check fails.
void PrintTo(const ConsoleRecord& record, std::ostream* out) {
    *out << "[" << record.attribute << "] \"" << record.text << "\"";
}

namespace {

using testing::Interrupted;
using testing::Stop;
using testing::TempFolder;
using testing::TerrainIn;
using testing::WriteBytes;
using testing::WriteThrough;

std::string Identity(const std::string& folder) { return platform::FolderIdentity(*platform::CanonicalPath(folder)); }

// A terrain folder as an earlier run left it, and what the next run's start
// prints and counts for it.
struct StartCase {
    const char* name;
    // Prepares terrain; returns the file the expected lines name.
    std::function<std::string(const std::string& terrain)> leave;
    // The lines, from the folder as given, its journal, the named file and
    // the system's words for why the recovery stopped there.
    std::function<std::vector<ConsoleRecord>(const std::string& folder, const std::string& journal,
                                             const std::string& file, const std::string& reason)>
        lines;
    int32_t amount;
};

std::vector<StartCase> StartCases() {
    const auto none = [](const std::string&, const std::string&, const std::string&, const std::string&) {
        return std::vector<ConsoleRecord>{};
    };
    return {
        {"no journal", [](const std::string&) { return std::string(); }, none, 0},
        {"an empty journal",
         [](const std::string& terrain) {
             WriteBytes(JoinPath(terrain, kJournalName), {});
             return std::string();
         },
         [](const std::string&, const std::string& journal, const std::string&, const std::string&) {
             return std::vector<ConsoleRecord>{
                 {kAttrWarning, "*An earlier run was interrupted before it had written anything; its empty journal \"" +
                                    journal + "\" was removed.\n"}};
         },
         0},
        {"rolled forward",
         [](const std::string& terrain) {
             Interrupted(terrain, Stop::kAfterFirstMove, Identity(terrain));
             return std::string();
         },
         [](const std::string&, const std::string&, const std::string&, const std::string&) {
             return std::vector<ConsoleRecord>{{kAttrWarning, "*An earlier run was interrupted while putting its files "
                                                              "in place; its changes are now complete.\n"}};
         },
         0},
        {"rolled back",
         [](const std::string& terrain) {
             Interrupted(terrain, Stop::kWhileWriting, Identity(terrain));
             return std::string();
         },
         [](const std::string&, const std::string&, const std::string&, const std::string&) {
             return std::vector<ConsoleRecord>{{kAttrWarning, "*An earlier run was interrupted before its changes were "
                                                              "complete; its unfinished files were removed.\n"}};
         },
         0},
        {"put back",
         [](const std::string& terrain) { return Interrupted(terrain, Stop::kNewFileLost, Identity(terrain)).b; },
         [](const std::string&, const std::string&, const std::string& file, const std::string&) {
             return std::vector<ConsoleRecord>{
                 {kAttrWarning, "*An earlier run was interrupted while putting its files in place, and its new \"" +
                                    file +
                                    "\" is missing or damaged; its changes were undone, and every file is as it "
                                    "was before that run.\n"}};
         },
         0},
        {"refused",
         [](const std::string& terrain) {
             WriteBytes(JoinPath(terrain, kJournalName), testing::CommitBytes("kestrel-journal 1\nc 0\ne 0\n"));
             return std::string();
         },
         [](const std::string&, const std::string& journal, const std::string&, const std::string&) {
             return std::vector<ConsoleRecord>{
                 {kAttrError, "*ERROR: The journal \"" + journal +
                                  "\" of an interrupted run is not a journal of these tools (or of an older version of "
                                  "them). Nothing was changed: the journal and the files it names are kept.\n"},
                 {kAttrError, "*If the journal or the folder was copied from elsewhere, put back the original; "
                              "otherwise see \"Undoing an interrupted run by hand\" in the README.\n"}};
         },
         kOneProblem},
        {"unfinished",
         [](const std::string& terrain) {
             const Interrupted files(terrain, Stop::kAfterFirstMove, Identity(terrain));
             const std::string newB = StagedFileFor(files.b, testing::JournalText::kNonce, 2);
             std::filesystem::remove(newB);
             std::filesystem::create_directory(newB);
             return newB;
         },
         [](const std::string&, const std::string& journal, const std::string& file, const std::string& reason) {
             return std::vector<ConsoleRecord>{
                 {kAttrError, "*ERROR: An earlier run was interrupted, and its changes could not be finished now: \"" +
                                  file + "\": " + reason +
                                  ". Nothing more was changed; the journal \"" + journal +
                                  "\" is kept, and the next run tries again.\n"}};
         },
         kOneProblem},
    };
}

TEST(CommittedRun, TheStartSaysWhatBecameOfAnInterruptedRun) {
    for (const StartCase& row : StartCases()) {
        SCOPED_TRACE(row.name);
        TempFolder theater;
        const std::string terrain = TerrainIn(theater);
        const std::string file = row.leave(terrain);

        std::vector<ConsoleRecord> expected;
        {
            ConsoleCapture capture;
            FileCommit commit;
            EXPECT_EQ(row.amount, BeginRunCommit(commit, terrain, RunContext{}));
            const std::string reason = FileErrorText(commit.Recovered().error);
            expected = row.lines(terrain, JoinPath(terrain, kJournalName), file, reason);
            EXPECT_EQ(expected, capture.Records());
        }
        // The same folder once more, through a committed run.
        TempFolder again;
        const std::string terrainAgain = TerrainIn(again);
        const std::string fileAgain = row.leave(terrainAgain);
        ConsoleCapture capture;
        CommittedRun run(RunContext{});
        const RunStart start = run.Begin(terrainAgain);
        EXPECT_TRUE(capture.Records().empty());
        EXPECT_EQ(row.amount, RunStartAmount(start));
        EXPECT_EQ(row.amount != 0, start.refusal.has_value());
        EXPECT_EQ(row.lines(terrainAgain, JoinPath(terrainAgain, kJournalName), fileAgain,
                            FileErrorText(start.recovered.error)),
                  RunStartLines(start));
        // Only a run that goes on writes through its commit.
        EXPECT_EQ(row.amount == 0, run.Context().staging != nullptr);
    }
}

TEST(CommittedRun, AFolderThatCannotBeTakenStopsTheRun) {
    TempFolder theater;
    const std::string terrain = TerrainIn(theater);
    const std::string missing = theater.File("missing");
    FileCommit holder;
    ASSERT_TRUE(holder.Begin(terrain));

    ConsoleCapture capture;
    FileCommit busy;
    EXPECT_EQ(kOneProblem, BeginRunCommit(busy, terrain, RunContext{}));
    EXPECT_EQ((std::vector<ConsoleRecord>{{kAttrError, "*ERROR: Another run is working on \"" + terrain +
                                                           "\". Try again when it has finished.\n"}}),
              capture.Records());
    // A folder that is not there starts no commit, and the run goes on.
    capture.Clear();
    FileCommit nowhere;
    EXPECT_EQ(0, BeginRunCommit(nowhere, missing, RunContext{}));
    EXPECT_TRUE(capture.Records().empty());

    CommittedRun busyRun(RunContext{});
    const RunStart busyStart = busyRun.Begin(terrain);
    ASSERT_TRUE(busyStart.refusal.has_value());
    EXPECT_EQ(ProblemKind::kFolderBusy, busyStart.refusal->kind);
    EXPECT_EQ(kOneProblem, RunStartAmount(busyStart));
    EXPECT_EQ((std::vector<ConsoleLine>{{kAttrError, "*ERROR: Another run is working on \"" + terrain +
                                                         "\". Try again when it has finished.\n"}}),
              RunStartLines(busyStart));
    EXPECT_EQ(nullptr, busyRun.Context().staging);
    CommittedRun nowhereRun(RunContext{});
    const RunStart nowhereStart = nowhereRun.Begin(missing);
    EXPECT_TRUE(nowhereStart.noFolder);
    EXPECT_EQ(0, RunStartAmount(nowhereStart));
    EXPECT_TRUE(RunStartLines(nowhereStart).empty());
    EXPECT_TRUE(capture.Records().empty());
}

// How a run's files end, and what its finish prints and adds to an error
// number of 0 and of one problem counted before.
struct EndCase {
    const char* name;
    // Writes through the begun commit of terrain; returns the file the
    // expected lines name.
    std::function<std::string(FileCommit& commit, const std::string& terrain)> run;
    std::vector<ConsoleRecord> (*lines)(const std::string& file);
    int32_t amountAfterNone;
    int32_t amountAfterOne;
};

std::vector<ConsoleRecord> NoLines(const std::string&) { return {}; }

std::vector<ConsoleRecord> NothingReplaced(const std::string&) {
    return {{kAttrError, "*No file was replaced: every file is as it was before this run.\n"}};
}

std::vector<ConsoleRecord> CouldNotPutInPlace(const std::string& file) {
    return {{kAttrError, "*ERROR: Could not put \"" + file + "\" in place: " + FileErrorText(ENOENT) +
                             ". No file was replaced.\n"}};
}

// The new file of target, removed before the commit moves it.
std::string LoseNewFileOf(const std::string& target) {
    const std::string folder = FolderOf(target);
    const std::string prefix = "." + FileNameOf(target) + ".partial-";
    for (const auto& entry : std::filesystem::directory_iterator(testing::FsPath(folder))) {
        if (entry.path().filename().string().starts_with(prefix)) std::filesystem::remove(entry.path());
    }
    return *RealPath(target);
}

std::vector<EndCase> EndCases() {
    return {
        {"nothing written", [](FileCommit&, const std::string&) { return std::string(); }, NoLines, 0, 0},
        {"replaced",
         [](FileCommit& commit, const std::string& terrain) {
             EXPECT_TRUE(WriteThrough(commit, JoinPath(terrain, "a"), "new a"));
             return std::string();
         },
         NoLines, 0, 0},
        {"given up",
         [](FileCommit& commit, const std::string& terrain) {
             EXPECT_TRUE(WriteThrough(commit, JoinPath(terrain, "a"), "new a"));
             commit.GiveUp();
             return std::string();
         },
         NothingReplaced, kOneProblem, 0},
        {"a move that fails",
         [](FileCommit& commit, const std::string& terrain) {
             EXPECT_TRUE(WriteThrough(commit, JoinPath(terrain, "a"), "new a", false));
             EXPECT_TRUE(WriteThrough(commit, JoinPath(terrain, "b"), "new b", false));
             return LoseNewFileOf(JoinPath(terrain, "b"));
         },
         CouldNotPutInPlace, kOneProblem, kOneProblem},
    };
}

TEST(CommittedRun, TheFinishSaysWhenNothingWasReplaced) {
    for (const EndCase& row : EndCases()) {
        for (const int32_t before : {0, kOneProblem}) {
            SCOPED_TRACE(std::string(row.name) + (before == 0 ? "" : ", after a problem"));
            TempFolder theater;
            const std::string terrain = TerrainIn(theater);
            WriteBytes(JoinPath(terrain, "a"), testing::CommitBytes("old a"));
            WriteBytes(JoinPath(terrain, "b"), testing::CommitBytes("old b"));

            const int32_t amount = before == 0 ? row.amountAfterNone : row.amountAfterOne;
            {
                FileCommit commit;
                ASSERT_TRUE(commit.Begin(terrain, false));
                const std::string file = row.run(commit, terrain);
                ConsoleCapture capture;
                EXPECT_EQ(amount, FinishRunCommit(commit, before));
                EXPECT_EQ(row.lines(file), capture.Records());
            }
            // The same run once more, through a committed run.
            RunContext base;
            base.flushToDisk = false;
            CommittedRun run(base);
            ASSERT_FALSE(run.Begin(terrain).refusal.has_value());
            ASSERT_NE(nullptr, run.Context().staging);
            FileCommit& commit = static_cast<FileCommit&>(*run.Context().staging);
            const std::string file = row.run(commit, terrain);
            ConsoleCapture capture;
            const RunEnd end = run.Finish();
            EXPECT_TRUE(capture.Records().empty());
            EXPECT_EQ(amount, RunEndAmount(end, before));
            EXPECT_EQ(row.lines(file), RunEndLines(end));
        }
    }
}

// The states of a finish that a test cannot bring about on every platform,
// from their values: a folder that cannot be opened, recoveries that had
// moved files, a commit left for the next run, out of space, a failure
// that names no file.
TEST(CommittedRun, EveryStateHasItsWords) {
    const std::string reason = FileErrorText(EACCES);
    RunStart unusable;
    unusable.refusal = Problem{.kind = ProblemKind::kFolderUnusable, .file = "/t/terrain", .reason = EACCES};
    EXPECT_EQ((std::vector<ConsoleLine>{{kAttrError, "*ERROR: Could not open \"/t/terrain\": " + reason + ".\n"}}),
              RunStartLines(unusable));
    EXPECT_EQ(kOneProblem, RunStartAmount(unusable));

    RunStart moved;
    moved.journalPath = "/t/j";
    moved.recovered.outcome = Recovery::kUnfinished;
    moved.recovered.file = "/t/b";
    moved.recovered.error = EACCES;
    moved.recovered.undoing = true;
    for (int i = 0; i < 22; ++i) moved.recovered.moved.push_back("f" + std::to_string(i));
    moved.refusal = Problem{.kind = ProblemKind::kRecoveryUnfinished, .file = "/t/b", .reason = EACCES};
    std::string named;
    for (int i = 0; i < 20; ++i) named += (i == 0 ? "" : ", ") + std::string("\"f") + std::to_string(i) + "\"";
    EXPECT_EQ((std::vector<ConsoleLine>{
                  {kAttrError, "*ERROR: An earlier run was interrupted, and its changes could not be undone now: "
                               "\"/t/b\": " + reason + ". It had put back " + named +
                                   " and 2 more, and changed nothing else; the journal \"/t/j\" is kept, and the "
                                   "next run goes on from there.\n"}}),
              RunStartLines(moved));
    moved.recovered.undoing = false;
    moved.recovered.moved = {"a", "b", "c"};
    EXPECT_EQ((std::vector<ConsoleLine>{
                  {kAttrError, "*ERROR: An earlier run was interrupted, and its changes could not be finished now: "
                               "\"/t/b\": " + reason + ". It had put in place \"a\", \"b\" and \"c\", and changed "
                               "nothing else; the journal \"/t/j\" is kept, and the next run goes on from there.\n"}}),
              RunStartLines(moved));

    const Problem failed{.kind = ProblemKind::kCommitFailed, .file = "/t/b", .reason = EACCES};
    const struct {
        const char* name;
        RunEnd end;
        const char* line;  // nullptr: none
        int32_t amountAfterNone;
        int32_t amountAfterOne;
    } rows[] = {
        {"left sealed", {CommitOutcome::kLeftForNextRun, true, true, false, "/t/j", failed},
         "*ERROR: Could not put \"/t/b\" in place: %s. The files moved so far were put back, but the journal "
         "\"/t/j\" could not be removed: the next run will finish the change.\n",
         kOneProblem, kOneProblem},
        {"left for the next run", {CommitOutcome::kLeftForNextRun, true, false, false, "/t/j", failed},
         "*ERROR: Could not put \"/t/b\" in place: %s, nor the files before it back. The next run will finish or "
         "undo the change.\n",
         kOneProblem, kOneProblem},
        {"out of space", {CommitOutcome::kReplacedNone, true, false, true, "/t/j", failed},
         "*ERROR: Not enough disk space for the new files beside the old ones. No file was replaced.\n", kOneProblem,
         kOneProblem},
        {"no file named",
         {CommitOutcome::kReplacedNone, true, false, false, "/t/j",
          Problem{.kind = ProblemKind::kCommitFailed, .reason = EACCES}},
         "*ERROR: Could not put the new files in place: %s. No file was replaced.\n", kOneProblem, kOneProblem},
        {"a file named", {CommitOutcome::kReplacedNone, true, false, false, "/t/j", failed},
         "*ERROR: Could not put \"/t/b\" in place: %s. No file was replaced.\n", kOneProblem, kOneProblem},
        {"given up", {CommitOutcome::kReplacedNone, true, false, false, "/t/j", std::nullopt},
         "*No file was replaced: every file is as it was before this run.\n", kOneProblem, 0},
        {"nothing tried", {CommitOutcome::kReplacedNone, false, false, false, "/t/j", std::nullopt}, nullptr, 0, 0},
        {"replaced", {CommitOutcome::kReplaced, true, false, false, "", std::nullopt}, nullptr, 0, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<ConsoleLine> expected;
        if (row.line != nullptr) {
            std::string text = row.line;
            if (const size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, reason);
            expected.push_back({kAttrError, text});
        }
        EXPECT_EQ(expected, RunEndLines(row.end));
        EXPECT_EQ(row.amountAfterNone, RunEndAmount(row.end, 0));
        EXPECT_EQ(row.amountAfterOne, RunEndAmount(row.end, kOneProblem));
        // The wrapper prints exactly these lines.
        ConsoleCapture capture;
        PrintLines(expected);
        EXPECT_EQ(expected, capture.Records());
    }
}

}  // namespace
}  // namespace kestrel
