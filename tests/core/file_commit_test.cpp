#include "core/file_commit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/commit_journal.h"
#include "core/content_hash.h"
#include "core/file_system.h"
#include "support/commit_fixtures.h"
#include "support/test_platform.h"
#include "support/test_support.h"

namespace kestrel {
namespace {

using testing::Form;
using testing::HashOf;
using testing::Interrupted;
using testing::JournalText;
using testing::ReadBytes;
using testing::Stop;
using testing::TempFolder;
using testing::TerrainIn;
using testing::WriteBytes;
using testing::WriteThrough;

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// Sorted, because directory_iterator promises no order and the tests compare whole lists. Names
// starting with a dot and the journal are listed too, so a leftover of a run makes a comparison
// fail. Subfolders are named but not entered.
std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Every file of a folder with its content: a snapshot to compare.
std::map<std::string, std::vector<uint8_t>> FolderContents(const std::string& folder) {
    std::map<std::string, std::vector<uint8_t>> contents;
    for (const std::string& name : FolderEntries(folder)) {
        const std::string path = JoinPath(folder, name);
        // A folder has no bytes to read, so a fixed marker stands for it. The test that puts a
        // folder in the place of a staged file needs this to take its snapshot.
        contents[name] = std::filesystem::is_directory(path) ? Bytes("<folder>") : ReadBytes(path);
    }
    return contents;
}

// a and b with their old contents, and commit begun in their folder with
// their new ones staged.
void StageNewPair(const TempFolder& folder, FileCommit& commit, bool flushToDisk = true) {
    WriteBytes(folder.File("a"), Bytes("old a"));
    WriteBytes(folder.File("b"), Bytes("old b"));
    // A failed ASSERT in a helper returns from the helper alone, so callers wrap this one in
    // ASSERT_NO_FATAL_FAILURE to stop as well. The same flushToDisk goes to Begin and to both
    // writes, so that the whole run either flushes or does not.
    ASSERT_TRUE(commit.Begin(folder.Path(), flushToDisk));
    ASSERT_TRUE(WriteThrough(commit, folder.File("a"), "new a", flushToDisk));
    ASSERT_TRUE(WriteThrough(commit, folder.File("b"), "new b", flushToDisk));
}

std::string CanonicalFolder(const TempFolder& folder) { return *platform::CanonicalPath(folder.Path()); }

TEST(CommitJournal, ReadsBackWhatWasWrittenAndNothingElse) {
    JournalText journal("i42");
    journal.Written(1, true, "Theater.L0");
    journal.Written(2, false, "odd name/with %, tab\tand\nline");
    journal.Scratch("../texture/Fartiles_L3.raw");
    journal.Written(3, true, "../texture/Fartiles.dds");
    const std::string whole = journal.text + journal.Commit({{1, 5, 77}, {3, 0, 1ull << 63}});

    CommitJournal read;
    ASSERT_EQ(JournalReading::kRead, ReadCommitJournal(Bytes(whole), read));
    EXPECT_TRUE(read.complete);
    EXPECT_EQ(JournalText::kNonce, read.nonce);
    EXPECT_EQ("i42", read.folderIdentity);
    EXPECT_EQ((std::vector<JournalFile>{{1, true, "Theater.L0"},
                                        {2, false, "odd name/with %, tab\tand\nline"},
                                        {3, true, "../texture/Fartiles.dds"}}),
              read.written);
    EXPECT_EQ(std::vector<std::string>{"../texture/Fartiles_L3.raw"}, read.scratch);
    EXPECT_EQ((std::vector<JournalCommitted>{{1, 5, 77}, {3, 0, 1ull << 63}}), read.committed);

    // Cut anywhere, it is never a complete commit: the cut line is left out;
    // cut inside its first line, it was written before anything else.
    for (size_t length = 0; length < whole.size(); ++length) {
        const JournalReading reading = ReadCommitJournal(Bytes(whole.substr(0, length)), read);
        EXPECT_EQ(reading, length >= whole.find('\n') + 1 ? JournalReading::kRead : JournalReading::kNoHeader)
            << length;
        EXPECT_FALSE(read.complete) << length;
    }
    // Any byte changed is found, or ends the last line early.
    for (size_t at = 0; at < whole.size(); ++at) {
        std::string changed = whole;
        changed[at] = static_cast<char>(changed[at] ^ 0x04);
        const JournalReading reading = ReadCommitJournal(Bytes(changed), read);
        EXPECT_TRUE(reading != JournalReading::kRead || (at == whole.size() - 1 && !read.complete)) << at;
    }
    // Lines swapped, doubled, or taken from a journal of another run.
    std::vector<std::string> lines;
    for (size_t start = 0; start < whole.size();) {
        const size_t end = whole.find('\n', start) + 1;
        lines.push_back(whole.substr(start, end - start));
        start = end;
    }
    const auto join = [](const std::vector<std::string>& parts) {
        std::string text;
        for (const std::string& part : parts) text += part;
        return text;
    };
    for (size_t i = 1; i + 1 < lines.size(); ++i) {
        std::vector<std::string> swapped = lines;
        std::swap(swapped[i], swapped[i + 1]);
        EXPECT_EQ(JournalReading::kDamaged, ReadCommitJournal(Bytes(join(swapped)), read)) << i;
        std::vector<std::string> doubled = lines;
        doubled.insert(doubled.begin() + static_cast<ptrdiff_t>(i), lines[i]);
        EXPECT_EQ(JournalReading::kDamaged, ReadCommitJournal(Bytes(join(doubled)), read)) << i;
    }
    std::vector<std::string> foreign = lines;
    foreign[1] = EncodeJournalWritten(JournalText::kNonce + 1, 1, {1, true, "Theater.L0"});
    EXPECT_EQ(JournalReading::kDamaged, ReadCommitJournal(Bytes(join(foreign)), read));
    EXPECT_EQ(JournalReading::kNotAJournal, ReadCommitJournal(Bytes("kestrel-journal 1\nw /a\t/b\n"), read));
}

// A sealed journal reads back whole, and is never read as less than it is:
// cut anywhere after its first line, it is cut short; a run's record that
// it gave up may follow it, and counts from its first byte on (the run had
// put its files back before it wrote it).
TEST(CommitJournal, ASealedJournalIsReadWholeOrNotAtAll) {
    CommitJournal journal;
    journal.nonce = JournalText::kNonce;
    journal.folderIdentity = "i42";
    journal.written = {{1, true, "Theater.L0"}, {2, false, "../texture/Fartiles.dds"}};
    journal.scratch = {"../texture/Fartiles_L3.raw"};
    journal.committed = {{1, 5, 77}, {2, 9, 78}};
    journal.complete = true;
    journal.sealed = true;
    journal.sealedLines = 6;
    const std::string whole = EncodeSealedJournal(journal);
    CommitJournal read;
    ASSERT_EQ(JournalReading::kRead, ReadCommitJournal(Bytes(whole), read));
    EXPECT_EQ(journal.written, read.written);
    EXPECT_EQ(journal.scratch, read.scratch);
    EXPECT_EQ(journal.committed, read.committed);
    EXPECT_TRUE(read.sealed && read.complete && !read.givenUp);

    journal.givenUp = true;
    const std::string givenUp = EncodeSealedJournal(journal);
    ASSERT_EQ(JournalReading::kRead, ReadCommitJournal(Bytes(givenUp), read));
    EXPECT_TRUE(read.complete && read.givenUp);
    const size_t firstLine = whole.find('\n') + 1;
    for (size_t length = 0; length < givenUp.size(); ++length) {
        const JournalReading reading = ReadCommitJournal(Bytes(givenUp.substr(0, length)), read);
        const JournalReading expected = length < firstLine        ? JournalReading::kNoHeader
                                        : length < whole.size()  ? JournalReading::kCutShort
                                                                  : JournalReading::kRead;
        EXPECT_EQ(expected, reading) << length;
        EXPECT_EQ(length >= whole.size(), read.complete) << length;
        EXPECT_EQ(length > whole.size(), read.givenUp) << length;
    }
    // Anything but that record after it is damage, whole or cut.
    const std::string other = EncodeJournalScratch(journal.nonce, 7, "more");
    EXPECT_EQ(JournalReading::kDamaged, ReadCommitJournal(Bytes(whole + other), read));
    EXPECT_EQ(JournalReading::kDamaged, ReadCommitJournal(Bytes(whole + other.substr(0, 4)), read));
    const std::string misplaced = EncodeJournalGivenUp(journal.nonce, 3);
    EXPECT_EQ(JournalReading::kDamaged, ReadCommitJournal(Bytes(whole + misplaced.substr(0, misplaced.size() - 2)), read));
    EXPECT_EQ(JournalReading::kDamaged, ReadCommitJournal(Bytes(givenUp + EncodeJournalGivenUp(journal.nonce, 8)), read));
}

TEST(CommitJournal, NamesOnlyFilesInItsFolderAndTheFoldersBesideIt) {
    // One leading ".." is allowed if a folder and a file follow it, which reaches the folders
    // beside the journal's own. Anywhere else "..", "." and empty parts are refused. Backslashes
    // and colons are refused on every platform, since the rows depend on none.
    const struct {
        const char* path;
        bool allowed;
    } rows[] = {
        {"Theater.L0", true},
        {"sub/Theater.L0", true},
        {"../texture/Fartiles.dds", true},
        {"../texture/test/1_0-0-0-0.dds", true},
        {"with space and %", true},
        {"", false},
        {"/etc/passwd", false},
        {"../passwd", false},              // the parent folder itself
        {"../../etc/passwd", false},
        {"sub/../../x/y", false},
        {"./Theater.L0", false},
        {"sub//Theater.L0", false},
        {"sub/", false},
        {"C:/Windows/win.ini", false},
        {"..\\..\\win.ini", false},
        {"Theater.L0:stream", false},
    };
    for (const auto& row : rows) EXPECT_EQ(row.allowed, IsJournalPath(row.path)) << row.path;
    // The length is given because a plain literal would end at the zero byte: six letters, the
    // zero and the x make 8. The rows above hold C strings and could not carry this case.
    EXPECT_FALSE(IsJournalPath(std::string("victim\0x", 8)));

    JournalText journal("-");
    journal.Written(1, true, "Theater.L0");
    // Encoded with the right nonce and line number, so the path is the sole reason to refuse the
    // line.
    journal.text += EncodeJournalWritten(JournalText::kNonce, journal.lines++, {2, true, "../../etc/passwd"});
    CommitJournal read;
    int line = 0;
    EXPECT_EQ(JournalReading::kOutside, ReadCommitJournal(Bytes(journal.text), read, &line));
    // The reported line counts from 1: the header is 1, Theater.L0 is 2, and the outside path is 3
    // although it was encoded with number 2.
    EXPECT_EQ(3, line);
}

TEST(FileCommit, FilesReplaceTheirTargetsOnlyTogetherOnCommit) {
    TempFolder folder;
    {
        FileCommit commit;
        ASSERT_NO_FATAL_FAILURE(StageNewPair(folder, commit));
        EXPECT_EQ(Bytes("old a"), ReadBytes(folder.File("a")));
        EXPECT_EQ(2u, commit.StagedCount());
        ASSERT_EQ(CommitOutcome::kReplaced, commit.Commit());
    }
    EXPECT_EQ(Bytes("new a"), ReadBytes(folder.File("a")));
    EXPECT_EQ(Bytes("new b"), ReadBytes(folder.File("b")));
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), FolderEntries(folder.Path()));

    // Not committed: nothing changes and nothing is left behind.
    {
        // Abandoned at the end of this block without Commit. The checks stand after the block
        // because the destructor has to discard the staged file first.
        FileCommit commit;
        ASSERT_TRUE(commit.Begin(folder.Path()));
        ASSERT_TRUE(WriteThrough(commit, folder.File("a"), "newer a"));
    }
    EXPECT_EQ(Bytes("new a"), ReadBytes(folder.File("a")));
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), FolderEntries(folder.Path()));
}

// What a run writes into its journal reads back, records and checksums.
TEST(FileCommit, ARunsJournalReadsBack) {
    TempFolder folder;
    FileCommit commit;
    ASSERT_TRUE(commit.Begin(folder.Path()));
    ASSERT_TRUE(WriteThrough(commit, folder.File("a"), "new a"));
    ASSERT_TRUE(commit.RecordScratchFile(folder.File("scratch")));
    ASSERT_TRUE(WriteThrough(commit, folder.File("b"), "new b"));
    CommitJournal journal;
    // Read while the run is still open and uncommitted: the records must already be in the file
    // when each write returns, or an interruption would leave staged files the next run knows
    // nothing of.
    ASSERT_EQ(JournalReading::kRead, ReadCommitJournal(ReadBytes(folder.File(kJournalName)), journal));
    // The scratch file recorded between the two takes a journal line but no index, so b is 2.
    // Neither target existed before, hence false, and paths are relative to the run's folder.
    EXPECT_EQ((std::vector<JournalFile>{{1, false, "a"}, {2, false, "b"}}), journal.written);
    EXPECT_EQ(std::vector<std::string>{"scratch"}, journal.scratch);
    EXPECT_EQ(platform::FolderIdentity(CanonicalFolder(folder)), journal.folderIdentity);
}

// A file outside the commit's folders (an exported copy) is not the run's:
// it replaces its target at once, and its failure spoils nothing.
TEST(FileCommit, FilesElsewhereAreWrittenOnTheirOwn) {
    TempFolder folder;
    const std::string terrain = folder.File("theater") + testing::kSeparator + "terrain";
    std::filesystem::create_directories(terrain);
    std::filesystem::create_directories(folder.File("theater") + testing::kSeparator + "texture");
    std::filesystem::create_directories(folder.File("out"));
    FileCommit commit;
    ASSERT_TRUE(commit.Begin(terrain));
    // From terrain this is "../texture/t", a folder beside the run's own, so the file is staged.
    // The out folder lies one level higher up and is outside.
    const std::string texture = folder.File("theater") + testing::kSeparator + "texture" + testing::kSeparator + "t";
    ASSERT_TRUE(WriteThrough(commit, texture, "staged"));
    ASSERT_TRUE(WriteThrough(commit, folder.File("out") + testing::kSeparator + "e0", "exported"));
    // The folder does not exist, so the write fails. Because the target is not the run's, the
    // Commit below still replaces the staged texture.
    EXPECT_FALSE(WriteThrough(commit, folder.File("missing") + testing::kSeparator + "e1", "nowhere"));
    EXPECT_EQ(Bytes("exported"), ReadBytes(folder.File("out") + testing::kSeparator + "e0"));
    EXPECT_FALSE(std::filesystem::exists(texture));
    EXPECT_EQ(CommitOutcome::kReplaced, commit.Commit());
    EXPECT_EQ(Bytes("staged"), ReadBytes(texture));
}

// A file of the run that cannot be written, a run that gives up, or a new
// file that cannot be flushed: the commit replaces nothing and leaves
// nothing behind.
TEST(FileCommit, AFailureBeforeTheCommitReplacesNothing) {
    enum class Failure { kReadOnlyTarget, kGaveUp, kFlushedByTheCommit, kFlushedEarly };
    for (const Failure failure :
         {Failure::kReadOnlyTarget, Failure::kGaveUp, Failure::kFlushedByTheCommit, Failure::kFlushedEarly}) {
        SCOPED_TRACE(static_cast<int>(failure));
        TempFolder folder;
        WriteBytes(folder.File("a"), Bytes("old a"));
        WriteBytes(folder.File("b"), Bytes("old b"));
        if (failure == Failure::kReadOnlyTarget) {
            std::filesystem::permissions(folder.File("b"), std::filesystem::perms::owner_write,
                                         std::filesystem::perm_options::remove);
        }
        FileCommit commit;
        ASSERT_TRUE(commit.Begin(folder.Path()));
        ASSERT_TRUE(WriteThrough(commit, folder.File("a"), "new a"));
        EXPECT_EQ(failure != Failure::kReadOnlyTarget, WriteThrough(commit, folder.File("b"), "new b"));
        // After giving up, Commit may still be called; it replaces nothing and, as checked below,
        // reports no error of its own.
        if (failure == Failure::kGaveUp) commit.GiveUp();
        if (failure == Failure::kFlushedByTheCommit || failure == Failure::kFlushedEarly) {
            // The new b vanishes; flushed early, it is back by the commit,
            // whose own flush would find nothing wrong.
            std::string partialOfB;
            for (const std::string& name : FolderEntries(folder.Path())) {
                // Found by the start of its name, since the rest depends on the run.
                if (name.starts_with(".b.partial-")) partialOfB = folder.File(name);
            }
            ASSERT_FALSE(partialOfB.empty());
            std::filesystem::remove(partialOfB);
            if (failure == Failure::kFlushedEarly) {
                // Reports nothing here. The failure has to be remembered until Commit, because the
                // file is restored on the next line.
                commit.FlushStaged();
                WriteBytes(partialOfB, Bytes("new b"));
            }
        }
        EXPECT_EQ(CommitOutcome::kReplacedNone, commit.Commit());
        // A failed write or giving up was reported where it happened.
        const bool flushing = failure == Failure::kFlushedByTheCommit || failure == Failure::kFlushedEarly;
        EXPECT_EQ(flushing ? ENOENT : 0, commit.Error());
        EXPECT_EQ(Bytes("old a"), ReadBytes(folder.File("a")));
        EXPECT_EQ(Bytes("old b"), ReadBytes(folder.File("b")));
        EXPECT_EQ((std::vector<std::string>{"a", "b"}), FolderEntries(folder.Path()));
    }
}

TEST(FileCommit, FilesFlushedBeforeTheCommitReplaceTheirTargets) {
    TempFolder folder;
    WriteBytes(folder.File("a"), Bytes("old a"));
    FileCommit commit;
    ASSERT_TRUE(commit.Begin(folder.Path()));
    ASSERT_TRUE(WriteThrough(commit, folder.File("a"), "new a"));
    commit.FlushStaged();
    // FlushStaged has not seen this file, so Commit has to flush it itself and must not take the
    // earlier flush as covering everything.
    ASSERT_TRUE(WriteThrough(commit, folder.File("b"), "new b"));  // staged after it
    EXPECT_EQ(CommitOutcome::kReplaced, commit.Commit()) << commit.Error();
    EXPECT_EQ(Bytes("new a"), ReadBytes(folder.File("a")));
    EXPECT_EQ(Bytes("new b"), ReadBytes(folder.File("b")));
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), FolderEntries(folder.Path()));
}

// The second file cannot take its place: the first one goes back.
TEST(FileCommit, AMoveThatFailsPutsTheMovedFilesBack) {
    TempFolder folder;
    FileCommit commit;
    // Without flushing, the missing file below is found only when it is moved.
    ASSERT_NO_FATAL_FAILURE(StageNewPair(folder, commit, false));
    // Has no old file to go back to: undoing the run means that c does not exist afterwards, which
    // the folder listing below checks.
    ASSERT_TRUE(WriteThrough(commit, folder.File("c"), "new c", false));  // a file the run creates
    for (const std::string& name : FolderEntries(folder.Path())) {
        if (name.starts_with(".b.partial-")) std::filesystem::remove(folder.File(name));
    }
    EXPECT_EQ(CommitOutcome::kReplacedNone, commit.Commit());
    EXPECT_EQ(ENOENT, commit.Error());
    // The failing target is reported with links resolved, so the expected path is resolved too.
    EXPECT_EQ(*RealPath(folder.File("b")), commit.FailedFile());
    EXPECT_EQ(Bytes("old a"), ReadBytes(folder.File("a")));
    EXPECT_EQ(Bytes("old b"), ReadBytes(folder.File("b")));
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), FolderEntries(folder.Path()));
}

TEST(FileCommit, ScratchFilesGoWithTheRun) {
    TempFolder folder;
    // The order matters: the committed round creates a, and the abandoned round then finds it and
    // must leave it in place. Both therefore end with a alone.
    for (const bool committed : {true, false}) {
        {
            FileCommit commit;
            ASSERT_TRUE(commit.Begin(folder.Path()));
            // Recorded before it is created, so that an interruption between the two steps cannot
            // leave a scratch file missing from the journal.
            ASSERT_TRUE(commit.RecordScratchFile(folder.File("scratch.raw")));
            WriteBytes(folder.File("scratch.raw"), Bytes("scratch"));
            ASSERT_TRUE(WriteThrough(commit, folder.File("a"), "new a"));
            if (committed) {
                EXPECT_EQ(CommitOutcome::kReplaced, commit.Commit());
            }
        }
        EXPECT_EQ(std::vector<std::string>{"a"}, FolderEntries(folder.Path())) << committed;
    }
}

TEST(FileCommit, OneRunAtATimePerFolder) {
    TempFolder folder;
    FileCommit first;
    ASSERT_TRUE(first.Begin(folder.Path()));
    FileCommit second;
    // Begin does not wait for the first run to end; it returns false at once with EWOULDBLOCK.
    EXPECT_FALSE(second.Begin(folder.Path()));
    EXPECT_EQ(EWOULDBLOCK, second.Error());
}

TEST(FileCommit, AnInterruptedRunIsFinishedOrUndoneAsAWhole) {
    constexpr Recovery kNotWritten = Recovery::kNone;  // no journal of that form stops so
    const struct {
        const char* name;
        Stop stop;
        Recovery appended;  // the journal of the release before
        Recovery sealed;
        const char* a;  // nullptr: refused, everything kept as it was
        const char* b;
    } rows[] = {
        {"while writing b", Stop::kWhileWriting, Recovery::kRolledBack, Recovery::kRolledBack, "old a", "old b"},
        {"before the commit record", Stop::kBeforeCommitRecord, Recovery::kRolledBack, Recovery::kRolledBack, "old a",
         "old b"},
        {"inside the commit record", Stop::kInCommitRecord, Recovery::kRolledBack, Recovery::kRolledBack, "old a",
         "old b"},
        {"the old a kept", Stop::kOldKept, Recovery::kRolledForward, Recovery::kRolledForward, "new a", "new b"},
        {"after the first move", Stop::kAfterFirstMove, Recovery::kRolledForward, Recovery::kRolledForward, "new a",
         "new b"},
        {"after the last move", Stop::kAfterLastMove, Recovery::kRolledForward, Recovery::kRolledForward, "new a",
         "new b"},
        {"old files partly removed", Stop::kOldFilesPartlyRemoved, Recovery::kRolledForward, Recovery::kRolledForward,
         "new a", "new b"},
        {"the new b lost", Stop::kNewFileLost, Recovery::kPutBack, Recovery::kPutBack, "old a", "old b"},
        {"the new b damaged", Stop::kNewFileDamaged, Recovery::kPutBack, Recovery::kPutBack, "old a", "old b"},
        {"putting back", Stop::kPuttingBack, Recovery::kPutBack, Recovery::kPutBack, "old a", "old b"},
        {"lost without the old file", Stop::kLostWithoutOldFile, Recovery::kRefused, Recovery::kRefused, nullptr,
         nullptr},
        {"record cut after a move", Stop::kRecordCutAfterAMove, Recovery::kRefused, Recovery::kRefused, nullptr,
         nullptr},
        {"cut to its header after a move", Stop::kCutToHeader, Recovery::kRefused, Recovery::kRefused, nullptr, nullptr},
        {"given up", Stop::kGivenUp, kNotWritten, Recovery::kRolledBack, "old a", "old b"},
    };
    for (const Form form : {Form::kAppended, Form::kSealed}) {
        for (const auto& row : rows) {
            const Recovery expected = form == Form::kSealed ? row.sealed : row.appended;
            if (expected == kNotWritten) continue;
            SCOPED_TRACE(std::string(row.name) + (form == Form::kSealed ? ", sealed" : ", appended"));
            TempFolder theater;
            const std::string folder = TerrainIn(theater);
            const Interrupted files(folder, row.stop, platform::FolderIdentity(*platform::CanonicalPath(folder)),
                                    form);
            // A stray new file of a write that had not been recorded yet.
            if (row.a != nullptr) WriteBytes(JoinPath(folder, ".c.partial-77-1"), Bytes("?"));
            const auto before = FolderContents(folder);

            FileCommit next;
            ASSERT_TRUE(next.Begin(folder));
            EXPECT_EQ(expected, next.Recovered().outcome) << next.Recovered().why;
            if (row.a == nullptr) {
                EXPECT_FALSE(next.Usable());
                EXPECT_EQ(before, FolderContents(folder));
                continue;
            }
            EXPECT_TRUE(next.Usable());
            EXPECT_EQ(Bytes(row.a), ReadBytes(files.a));
            EXPECT_EQ(Bytes(row.b), ReadBytes(files.b));
            EXPECT_EQ((std::vector<std::string>{"a", "b"}), FolderEntries(folder));
        }
    }
}

// A journal cut short while its run wrote (a power cut before it reached
// the disk) names fewer files than the run made: the run's new files are
// found by its nonce, here and in the folders beside, and removed with it.
TEST(FileCommit, ARollBackRemovesTheRunsNewFilesTheJournalLostTrackOf) {
    TempFolder theater;
    const std::string terrain = TerrainIn(theater);
    const std::string texture = theater.File("texture");
    std::filesystem::create_directories(texture);
    const Interrupted files(terrain, Stop::kBeforeCommitRecord, platform::FolderIdentity(*platform::CanonicalPath(terrain)));
    WriteBytes(JoinPath(texture, "t"), Bytes("old t"));
    WriteBytes(StagedFileFor(JoinPath(texture, "t"), JournalText::kNonce, 3), Bytes("new t"));
    WriteBytes(StagedFileFor(JoinPath(terrain, "d"), JournalText::kNonce, 4), Bytes("new d"));
    WriteBytes(JoinPath(texture, ".u.partial-fedcba9876543210-1"), Bytes("another run's"));

    FileCommit next;
    ASSERT_TRUE(next.Begin(terrain));
    EXPECT_EQ(Recovery::kRolledBack, next.Recovered().outcome) << next.Recovered().why;
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), FolderEntries(terrain));
    EXPECT_EQ((std::vector<std::string>{".u.partial-fedcba9876543210-1", "t"}), FolderEntries(texture));
}

// A journal stopped before its first line was complete was written before
// any file: it alone is removed, and it is not one that waits.  Beside a
// file of some run's, it may be a journal damaged later: refused.
TEST(FileCommit, AJournalWithoutItsFirstLineIsRemoved) {
    const struct {
        const char* text;
        const char* beside;  // a file of some run in the folder beside
        Recovery expected;
    } rows[] = {
        {"", nullptr, Recovery::kEmptyJournal},
        {"kestrel-jour", nullptr, Recovery::kEmptyJournal},
        {"kestrel-journal 2 0123456789ab", nullptr, Recovery::kEmptyJournal},
        {"something else", nullptr, Recovery::kRefused},
        {"kestrel-journal 2\n", nullptr, Recovery::kRefused},
        {"", ".t.previous-0123456789abcdef-3", Recovery::kRefused},
        {"kestrel-journal 2 0123", ".t.partial-0123456789abcdef-3", Recovery::kRefused},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        TempFolder theater;
        const std::string terrain = TerrainIn(theater);
        WriteBytes(JoinPath(terrain, "a"), Bytes("old a"));
        WriteBytes(JoinPath(terrain, kJournalName), Bytes(row.text));
        if (row.beside != nullptr) {
            std::filesystem::create_directories(theater.File("texture"));
            WriteBytes(theater.File("texture") + testing::kSeparator + row.beside, Bytes("?"));
        }
        const bool removed = row.expected == Recovery::kEmptyJournal;
        EXPECT_EQ(!removed, JournalWaits(terrain));
        FileCommit next;
        ASSERT_TRUE(next.Begin(terrain));
        EXPECT_EQ(row.expected, next.Recovered().outcome);
        EXPECT_EQ(removed, next.Usable());
        const std::vector<std::string> left =
            removed ? std::vector<std::string>{"a"} : std::vector<std::string>{kJournalName, "a"};
        EXPECT_EQ(left, FolderEntries(terrain));
    }
    TempFolder empty;
    EXPECT_FALSE(JournalWaits(empty.Path()));
}

// The folder renamed after the interruption still recovers; the journal
// alone copied into another folder is not that folder's.
TEST(FileCommit, AJournalBelongsToItsFolderWhereverThatIs) {
    TempFolder parent;
    const std::string first = parent.File("first");
    const std::string moved = parent.File("moved");
    const std::string other = parent.File("other");
    std::filesystem::create_directories(first);
    std::filesystem::create_directories(other);
    WriteBytes(JoinPath(other, "a"), Bytes("old a"));
    WriteBytes(JoinPath(other, "b"), Bytes("old b"));
    // Taken while the folder is still called "first". Recovery under the name "moved" works only
    // if the identity belongs to the folder itself and not to its path.
    const std::string identity = platform::FolderIdentity(first);
    // Interrupted after its first move, in "first".
    {
        const std::string real = *platform::CanonicalPath(first);
        const std::string a = JoinPath(real, "a");
        const std::string b = JoinPath(real, "b");
        WriteBytes(a, Bytes("old a"));
        WriteBytes(b, Bytes("old b"));
        JournalText journal(identity);
        journal.Written(1, true, "a");
        journal.Written(2, true, "b");
        WriteBytes(StagedFileFor(b, JournalText::kNonce, 2), Bytes("new b"));
        std::filesystem::create_hard_link(a, PreviousFileFor(a, JournalText::kNonce, 1));
        WriteBytes(StagedFileFor(a, JournalText::kNonce, 1), Bytes("new a"));
        std::filesystem::rename(StagedFileFor(a, JournalText::kNonce, 1), a);
        WriteBytes(JoinPath(real, kJournalName),
                   Bytes(journal.text + journal.Commit({{1, 5, HashOf("new a")}, {2, 5, HashOf("new b")}})));
    }
    // Copied before the rename, while the path is still valid. The other folder has its own a and
    // b, so recovery there would have something to spoil if it went by names alone.
    std::filesystem::copy_file(JoinPath(first, kJournalName), JoinPath(other, kJournalName));
    std::filesystem::rename(first, moved);

    {
        FileCommit elsewhere;
        ASSERT_TRUE(elsewhere.Begin(other));
        EXPECT_EQ(Recovery::kRefused, elsewhere.Recovered().outcome);
        EXPECT_NE(std::string::npos, elsewhere.Recovered().why.find("another folder")) << elsewhere.Recovered().why;
        // The journal stays, so the refusal would be repeated by a later run rather than
        // forgotten.
        EXPECT_EQ((std::vector<std::string>{kJournalName, "a", "b"}), FolderEntries(other));
        EXPECT_EQ(Bytes("old a"), ReadBytes(JoinPath(other, "a")));
    }
    FileCommit next;
    ASSERT_TRUE(next.Begin(moved));
    EXPECT_EQ(Recovery::kRolledForward, next.Recovered().outcome);
    EXPECT_EQ(Bytes("new a"), ReadBytes(JoinPath(moved, "a")));
    EXPECT_EQ(Bytes("new b"), ReadBytes(JoinPath(moved, "b")));
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), FolderEntries(moved));
}

// A journal that cannot be trusted is acted on in no way, and neither is
// one whose recovery cannot read the files it names: the next run tries
// again.
TEST(FileCommit, AJournalThatCannotBeActedOnKeepsEverything) {
    enum class Fault { kByteChanged, kNotOurs, kStagedFileUnreadable, kTargetAlsoScratch };
    for (const Fault fault :
         {Fault::kByteChanged, Fault::kNotOurs, Fault::kStagedFileUnreadable, Fault::kTargetAlsoScratch}) {
        SCOPED_TRACE(static_cast<int>(fault));
        TempFolder theater;
        const std::string folder = TerrainIn(theater);
        const Interrupted files(folder, Stop::kAfterFirstMove, platform::FolderIdentity(*platform::CanonicalPath(folder)));
        const std::string journal = JoinPath(folder, kJournalName);
        std::vector<uint8_t> bytes = ReadBytes(journal);
        if (fault == Fault::kByteChanged) bytes[bytes.size() / 2] ^= 1;
        if (fault == Fault::kNotOurs) bytes = Bytes("kestrel-journal 1\nc 0\ne 0\n");
        if (fault == Fault::kTargetAlsoScratch) {
            // A scratch file that is the target a, by another path: never
            // removed with the scratch files.
            JournalText text(platform::FolderIdentity(*platform::CanonicalPath(folder)));
            text.Written(1, true, "a");
            text.Scratch("../terrain/a");
            text.Written(2, true, "b");
            bytes = Bytes(text.text + text.Commit({{1, 5, HashOf("new a")}, {2, 5, HashOf("new b")}}));
        }
        WriteBytes(journal, bytes);
        if (fault == Fault::kStagedFileUnreadable) {
            const std::string newB = StagedFileFor(files.b, JournalText::kNonce, 2);
            std::filesystem::remove(newB);
            std::filesystem::create_directory(newB);
        }
        const auto before = FolderContents(folder);
        {
            FileCommit next;
            ASSERT_TRUE(next.Begin(folder));
            EXPECT_EQ(fault == Fault::kStagedFileUnreadable ? Recovery::kUnfinished : Recovery::kRefused,
                      next.Recovered().outcome);
            EXPECT_FALSE(next.Usable());
        }
        EXPECT_EQ(before, FolderContents(folder));
    }
}

}  // namespace
}  // namespace kestrel
