#include "core/file_commit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/commit_journal.h"
#include "core/file_system.h"
#include "support/test_platform.h"
#include "support/test_support.h"

namespace kestrel {
namespace {

using testing::ReadBytes;
using testing::TempFolder;
using testing::WriteBytes;

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

bool WriteThrough(const std::string& target, const std::string& text) {
    ReplacingFileWriter writer;
    const std::vector<uint8_t> bytes = Bytes(text);
    return writer.Open(target) && writer.Write(bytes) && writer.Commit();
}

TEST(CommitJournal, ReadsBackWhatWasWrittenWhateverThePaths) {
    const std::vector<JournalEntry> entries = {
        {"/t/.Theater.L0.partial-1", "/t/Theater.L0"},
        {"/odd\tfolder/.a%b\nc.partial-2", "/odd\tfolder/a%b\nc"},
    };
    const std::string text = EncodeJournalHeader() + EncodeJournalWritten(entries[0]) +
                             EncodeJournalWritten(entries[1]) + EncodeJournalCommit(entries);
    CommitJournal journal;
    ASSERT_TRUE(ParseCommitJournal(Bytes(text), journal));
    EXPECT_TRUE(journal.complete);
    EXPECT_EQ(entries, journal.written);
    EXPECT_EQ(entries, journal.committed);

    // Cut anywhere before its last byte, the commit record is incomplete,
    // and the file is still read as a journal once the header is whole.
    for (size_t length = 0; length < text.size(); ++length) {
        const bool parsed = ParseCommitJournal(Bytes(text.substr(0, length)), journal);
        EXPECT_EQ(parsed, length >= EncodeJournalHeader().size()) << length;
        EXPECT_FALSE(journal.complete) << length;
    }
    EXPECT_FALSE(ParseCommitJournal(Bytes("not a journal\n"), journal));
}

TEST(CommitJournal, ActsOnlyOnPartialFilesBesideTheirOwnTarget) {
    const struct {
        const char* temporary;
        const char* target;
        bool allowed;
    } rows[] = {
        {"/t/.Theater.L0.partial-12-0", "/t/Theater.L0", true},
        {"/t/.Theater.L0.partial-", "/t/Theater.L0", false},          // nothing after the marker
        {"/t/.Theater.L1.partial-1", "/t/Theater.L0", false},         // another file's
        {"/u/.Theater.L0.partial-1", "/t/Theater.L0", false},         // another folder
        {"/t/Theater.L0", "/t/.Theater.L0.partial-1", false},         // the wrong way round
        {"/t/.passwd.partial-1", "/etc/passwd", false},
        {"/t/...partial-1", "/t/..", false},
        {"/t/x/../.Theater.L0.partial-1", "/t/x/../Theater.L0", true},  // same folder spelling
    };
    for (const auto& row : rows) {
        EXPECT_EQ(row.allowed, IsPartialFileOf(row.temporary, row.target)) << row.temporary << " " << row.target;
    }
}

TEST(FileCommit, FilesReplaceTheirTargetsOnlyTogetherOnCommit) {
    TempFolder folder;
    WriteBytes(folder.File("a"), Bytes("old a"));
    WriteBytes(folder.File("b"), Bytes("old b"));
    {
        FileCommit commit;
        ASSERT_TRUE(commit.Begin(folder.Path()));
        ASSERT_TRUE(WriteThrough(folder.File("a"), "new a"));
        ASSERT_TRUE(WriteThrough(folder.File("b"), "new b"));
        EXPECT_EQ(Bytes("old a"), ReadBytes(folder.File("a")));
        EXPECT_EQ(2u, commit.StagedCount());
        ASSERT_TRUE(commit.Commit());
    }
    EXPECT_EQ(Bytes("new a"), ReadBytes(folder.File("a")));
    EXPECT_EQ(Bytes("new b"), ReadBytes(folder.File("b")));
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), FolderEntries(folder.Path()));

    // Not committed: nothing changes and nothing is left behind.
    {
        FileCommit commit;
        ASSERT_TRUE(commit.Begin(folder.Path()));
        ASSERT_TRUE(WriteThrough(folder.File("a"), "newer a"));
    }
    EXPECT_EQ(Bytes("new a"), ReadBytes(folder.File("a")));
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), FolderEntries(folder.Path()));
    EXPECT_EQ(nullptr, FileCommit::Active());
}

// The new files are flushed at the commit, before any replaces its target:
// one that cannot be flushed (here: gone) stops them all.
TEST(FileCommit, ANewFileThatCannotBeFlushedReplacesNothing) {
    const testing::ScopedVariable flushing("KESTREL_NO_FLUSH", std::nullopt);
    // Flushed by the commit itself, or before it by FlushStaged; in the
    // second case the file is back by the time of the commit, whose own
    // flush would find nothing wrong: the failure seen earlier still counts.
    for (const bool early : {false, true}) {
        SCOPED_TRACE(early ? "flushed before the commit" : "flushed by the commit");
        TempFolder folder;
        WriteBytes(folder.File("a"), Bytes("old a"));
        WriteBytes(folder.File("b"), Bytes("old b"));
        FileCommit commit;
        ASSERT_TRUE(commit.Begin(folder.Path()));
        ASSERT_TRUE(WriteThrough(folder.File("a"), "new a"));
        ASSERT_TRUE(WriteThrough(folder.File("b"), "new b"));
        std::string partialOfB;
        for (const std::string& name : FolderEntries(folder.Path())) {
            if (name.starts_with(".b.partial-")) partialOfB = folder.File(name);
        }
        ASSERT_FALSE(partialOfB.empty());
        std::filesystem::remove(partialOfB);
        if (early) {
            commit.FlushStaged();
            WriteBytes(partialOfB, Bytes("new b"));
        }
        EXPECT_FALSE(commit.Commit());
        EXPECT_EQ(ENOENT, commit.Error());
        EXPECT_FALSE(commit.MovedAny());
        EXPECT_EQ(Bytes("old a"), ReadBytes(folder.File("a")));
        EXPECT_EQ(Bytes("old b"), ReadBytes(folder.File("b")));
        EXPECT_EQ((std::vector<std::string>{"a", "b"}), FolderEntries(folder.Path()));
    }
}

TEST(FileCommit, FilesFlushedBeforeTheCommitReplaceTheirTargets) {
    const testing::ScopedVariable flushing("KESTREL_NO_FLUSH", std::nullopt);
    TempFolder folder;
    WriteBytes(folder.File("a"), Bytes("old a"));
    FileCommit commit;
    ASSERT_TRUE(commit.Begin(folder.Path()));
    ASSERT_TRUE(WriteThrough(folder.File("a"), "new a"));
    commit.FlushStaged();
    ASSERT_TRUE(WriteThrough(folder.File("b"), "new b"));  // staged after it
    EXPECT_TRUE(commit.Commit()) << commit.Error();
    EXPECT_EQ(Bytes("new a"), ReadBytes(folder.File("a")));
    EXPECT_EQ(Bytes("new b"), ReadBytes(folder.File("b")));
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), FolderEntries(folder.Path()));
}

TEST(FileCommit, OneRunAtATimePerFolder) {
    TempFolder folder;
    FileCommit first;
    ASSERT_TRUE(first.Begin(folder.Path()));
    FileCommit second;
    EXPECT_FALSE(second.Begin(folder.Path()));
    EXPECT_EQ(EWOULDBLOCK, second.Error());
}

// The states a run can be stopped in, rebuilt on disk, and what the next
// run makes of each: the pair (a, b) ends wholly old or wholly new, and no
// new file or journal remains.
TEST(FileCommit, AnInterruptedRunIsFinishedOrUndoneAsAWhole) {
    enum class Stop { kWhileWriting, kBeforeCommitRecord, kInCommitRecord, kAfterFirstMove, kAfterLastMove };
    const struct {
        const char* name;
        Stop stop;
        Recovery expected;
        const char* a;
        const char* b;
    } rows[] = {
        {"while writing b", Stop::kWhileWriting, Recovery::kRolledBack, "old a", "old b"},
        {"before the commit record", Stop::kBeforeCommitRecord, Recovery::kRolledBack, "old a", "old b"},
        {"inside the commit record", Stop::kInCommitRecord, Recovery::kRolledBack, "old a", "old b"},
        {"after the first move", Stop::kAfterFirstMove, Recovery::kRolledForward, "new a", "new b"},
        {"after the last move", Stop::kAfterLastMove, Recovery::kRolledForward, "new a", "new b"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TempFolder folder;
        const std::string a = folder.File("a");
        const std::string b = folder.File("b");
        WriteBytes(a, Bytes("old a"));
        WriteBytes(b, Bytes("old b"));
        const JournalEntry newA{PartialFileFor(a, "1"), a};
        const JournalEntry newB{PartialFileFor(b, "2"), b};
        const std::vector<JournalEntry> both = {newA, newB};
        WriteBytes(newA.temporary, Bytes("new a"));
        WriteBytes(newB.temporary, Bytes(row.stop == Stop::kWhileWriting ? "ne" : "new b"));
        std::string journal = EncodeJournalHeader() + EncodeJournalWritten(newA) + EncodeJournalWritten(newB);
        const std::string commitRecord = EncodeJournalCommit(both);
        if (row.stop == Stop::kInCommitRecord) journal += commitRecord.substr(0, commitRecord.size() - 3);
        if (row.stop >= Stop::kAfterFirstMove) {
            journal += commitRecord;
            std::filesystem::rename(newA.temporary, a);
        }
        if (row.stop == Stop::kAfterLastMove) std::filesystem::rename(newB.temporary, b);
        WriteBytes(folder.File(kJournalName), Bytes(journal));
        // A stray new file of a write that had not been recorded yet.
        WriteBytes(PartialFileFor(folder.File("c"), "3"), Bytes("?"));

        FileCommit next;
        ASSERT_TRUE(next.Begin(folder.Path()));
        EXPECT_EQ(row.expected, next.Recovered());
        EXPECT_EQ(Bytes(row.a), ReadBytes(a));
        EXPECT_EQ(Bytes(row.b), ReadBytes(b));
        EXPECT_EQ((std::vector<std::string>{"a", "b"}), FolderEntries(folder.Path()));
    }
}

TEST(FileCommit, AForgedJournalMovesNothingElse) {
    TempFolder folder;
    WriteBytes(folder.File("victim"), Bytes("keep"));
    WriteBytes(folder.File("source"), Bytes("bad"));
    const JournalEntry forged{folder.File("source"), folder.File("victim")};
    WriteBytes(folder.File(kJournalName),
               Bytes(EncodeJournalHeader() + EncodeJournalWritten(forged) + EncodeJournalCommit({&forged, 1})));
    FileCommit commit;
    ASSERT_TRUE(commit.Begin(folder.Path()));
    EXPECT_EQ(Bytes("keep"), ReadBytes(folder.File("victim")));
    EXPECT_EQ(Bytes("bad"), ReadBytes(folder.File("source")));
    EXPECT_FALSE(std::filesystem::exists(folder.File(kJournalName)));
}

// A zero byte ends a path for the system: "/t/.victim<0>x.partial-1" would
// name the partial file of "victim<0>x" and yet reach "/t/.victim".
TEST(FileCommit, AJournalPathWithAZeroByteActsOnNothing) {
    TempFolder folder;
    WriteBytes(folder.File(".victim"), Bytes("hidden"));
    WriteBytes(folder.File("victim"), Bytes("keep"));
    const std::string zero(1, '\0');
    const JournalEntry removed{folder.File(".victim" + zero + "x.partial-1"), folder.File("victim" + zero + "x")};
    const JournalEntry moved{folder.File(".victim" + zero + ".partial-1"), folder.File("victim" + zero)};
    for (const std::string& text : {EncodeJournalHeader() + EncodeJournalWritten(removed),
                                    EncodeJournalHeader() + EncodeJournalCommit({&moved, 1})}) {
        WriteBytes(folder.File(kJournalName), Bytes(text));
        EXPECT_FALSE(IsPartialFileOf(removed.temporary, removed.target));
        RecoverCommit(folder.File(kJournalName));
        EXPECT_EQ(Bytes("hidden"), ReadBytes(folder.File(".victim"))) << text;
        EXPECT_EQ(Bytes("keep"), ReadBytes(folder.File("victim"))) << text;
    }
}

}  // namespace
}  // namespace kestrel
