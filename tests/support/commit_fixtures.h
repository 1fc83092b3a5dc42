// Header only: every test program compiles the support folder, and not all
// of them link the core.
//
// Commits as the tests stage, interrupt and finish them: files written
// through a run's commit, journals encoded line by line, and the files and
// journal an interrupted run leaves behind, stopped at each of its steps.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/commit_journal.h"
#include "core/content_hash.h"
#include "core/file_commit.h"
#include "core/file_system.h"
#include "os/platform_files.h"
#include "support/test_support.h"

namespace kestrel::testing {

inline std::vector<uint8_t> CommitBytes(const std::string& text) { return {text.begin(), text.end()}; }

// A journal of new files for a and b (and a scratch file), encoded line by
// line as a run writes it.
struct JournalText {
    static constexpr uint64_t kNonce = 0x0123456789abcdefull;
    std::string identity;
    std::string text;
    int lines = 0;

    explicit JournalText(std::string folderIdentity) : identity(std::move(folderIdentity)) {
        text = EncodeJournalHeader(kNonce, identity);
        lines = 1;
    }
    void Written(uint32_t index, bool existed, const std::string& path) {
        text += EncodeJournalWritten(kNonce, lines++, {index, existed, path});
    }
    void Scratch(const std::string& path) { text += EncodeJournalScratch(kNonce, lines++, path); }
    std::string Commit(std::vector<JournalCommitted> entries) const {
        return EncodeJournalCommit(kNonce, lines, entries);
    }
};

// An interrupted commit of the files a (replaced) and b (replaced), as the
// journal and the files on disk show it, and what the next run makes of it.
enum class Stop {
    kWhileWriting,          // b's new file half written
    kBeforeCommitRecord,
    kInCommitRecord,        // the record's last line cut short (sealed: the sealed journal half written)
    kOldKept,               // a second link to the old a made, nothing moved
    kAfterFirstMove,
    kAfterLastMove,
    kOldFilesPartlyRemoved,
    kNewFileLost,           // a moved; b's new file deleted
    kNewFileDamaged,        // a moved; b's new file changed
    kPuttingBack,           // b's new file lost; a put back already
    kLostWithoutOldFile,    // a moved without its old file kept; b lost
    kRecordCutAfterAMove,   // a moved, then the commit record's end cut off
    kCutToHeader,           // a moved, then the journal cut to its first line
    kGivenUp,               // a moved and put back, the journal marked as given up (sealed only)
};

// The journal in the form of the release before (the commit record
// appended) or sealed, as runs write it now.
enum class Form { kAppended, kSealed };

struct Interrupted {
    std::string a;
    std::string b;

    // In folder (which lies in a folder of its own, as a terrain folder does).
    Interrupted(const std::string& folder, Stop stop, const std::string& identity, Form form = Form::kAppended);
};

// Writes text to target as a file of commit's run.
inline bool WriteThrough(FileCommit& commit, const std::string& target, const std::string& text,
                         bool flushToDisk = true) {
    RunContext run;
    run.staging = &commit;
    run.flushToDisk = flushToDisk;
    ReplacingFileWriter writer;
    const std::vector<uint8_t> bytes = CommitBytes(text);
    return writer.Open(target, run) && writer.Write(bytes) && writer.Commit();
}

inline uint64_t HashOf(const std::string& text) {
    ContentHash hash;
    hash.Update(CommitBytes(text));
    return hash.Digest();
}

inline Interrupted::Interrupted(const std::string& folder, Stop stop, const std::string& identity, Form form) {
    const std::string real = *platform::CanonicalPath(folder);
    a = JoinPath(real, "a");
    b = JoinPath(real, "b");
    WriteBytes(a, CommitBytes("old a"));
    WriteBytes(b, CommitBytes("old b"));
    const uint64_t nonce = JournalText::kNonce;
    const std::string newA = StagedFileFor(a, nonce, 1);
    const std::string newB = StagedFileFor(b, nonce, 2);
    const std::string oldA = PreviousFileFor(a, nonce, 1);
    const std::string oldB = PreviousFileFor(b, nonce, 2);
    JournalText journal(identity);
    journal.Written(1, true, "a");
    WriteBytes(newA, CommitBytes("new a"));
    journal.Written(2, true, "b");
    WriteBytes(newB, CommitBytes(stop == Stop::kWhileWriting ? "ne" : "new b"));
    std::string text = journal.text;
    const std::vector<JournalCommitted> committed{{1, 5, HashOf("new a")}, {2, 5, HashOf("new b")}};
    std::string record = journal.Commit(committed);
    if (form == Form::kSealed) {
        CommitJournal sealed;
        sealed.nonce = nonce;
        sealed.folderIdentity = identity;
        sealed.written = {{1, true, "a"}, {2, true, "b"}};
        sealed.committed = committed;
        sealed.givenUp = stop == Stop::kGivenUp;
        record = EncodeSealedJournal(sealed);
        if (stop >= Stop::kOldKept) text.clear();
    }
    const std::string journalPath = JoinPath(real, kJournalName);
    if (stop == Stop::kInCommitRecord) {
        if (form == Form::kSealed) {
            WriteBytes(SealedJournalFileFor(journalPath, nonce), CommitBytes(record.substr(0, record.size() - 3)));
        } else {
            text += record.substr(0, record.size() - 3);
        }
    }
    if (stop >= Stop::kOldKept) text += stop == Stop::kRecordCutAfterAMove ? record.substr(0, record.size() - 4) : record;
    if (stop == Stop::kCutToHeader) text = text.substr(0, text.find('\n') + 1);
    if (stop >= Stop::kOldKept) std::filesystem::create_hard_link(a, oldA);
    if (stop >= Stop::kAfterFirstMove) std::filesystem::rename(newA, a);
    if (stop == Stop::kAfterLastMove || stop == Stop::kOldFilesPartlyRemoved) {
        std::filesystem::create_hard_link(b, oldB);
        std::filesystem::rename(newB, b);
    }
    if (stop == Stop::kOldFilesPartlyRemoved) std::filesystem::remove(oldA);
    if (stop == Stop::kNewFileLost || stop == Stop::kPuttingBack || stop == Stop::kLostWithoutOldFile) {
        std::filesystem::remove(newB);
    }
    if (stop == Stop::kNewFileDamaged) WriteBytes(newB, CommitBytes("new B"));
    if (stop == Stop::kPuttingBack || stop == Stop::kGivenUp) std::filesystem::rename(oldA, a);
    if (stop == Stop::kLostWithoutOldFile) std::filesystem::remove(oldA);
    WriteBytes(journalPath, CommitBytes(text));
}

// A terrain folder in a theater folder of its own.
inline std::string TerrainIn(const TempFolder& theater) {
    const std::string terrain = theater.File("terrain");
    std::filesystem::create_directories(terrain);
    return terrain;
}

}  // namespace kestrel::testing
