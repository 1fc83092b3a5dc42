// libFuzzer targets: any bytes as a commit journal.  fuzz_commit_journal
// reads them; fuzz_commit_recovery (built with KESTREL_FUZZ_RECOVERY) also
// recovers them on disk.
//
// The first byte chooses how the rest is read: 'S' signs it (every line gets
// the checksum a run would have written, so that the fuzzer reaches what
// lies behind the checksums: the order of records, the paths, the files on
// disk), 'T' too, with no kept old file on disk (a journal without a commit
// is then rolled back rather than refused), anything else takes it as it is
// (damage of every kind).
//
// Parsed: a journal read back from its own records reads the same.  Then
// recovered in a scratch theater (terrain/ with a sub-folder, texture/
// beside it, a sentinel further out) holding old targets, new files, kept
// old files and look-alikes:
//   - refused or unfinished, the journal stays (unfinished while putting
//     back, marked given up), and a refusal changes nothing at all;
//   - a journal without its first line is removed, and nothing else;
//   - otherwise the journal is gone, only files the journal names (or its
//     nonce marks as its run's) have changed, and the committed targets are
//     either all new (the content the journal recorded) or all old (what
//     the kept old file or the target held); a journal its run gave up is
//     never finished.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "core/commit_journal.h"
#include "core/content_hash.h"
#include "core/file_commit.h"
#include "fuzz/fuzz_support.h"

using namespace kestrel;

namespace {

namespace fs = std::filesystem;

using Snapshot = std::map<std::string, std::vector<uint8_t>>;

const char kSentinelText[] = "sentinel: never touched";
const char kNonceHex[] = "00c0ffee12345678";

// The scratch theater, relative to its terrain folder.
const std::pair<std::string, const char*> kFiles[] = {
    {"a", "old a"},
    {"b", "old b"},
    {"sub/c", "old c"},
    {"../texture/t", "old t"},
    {std::string(".a.partial-") + kNonceHex + "-1", "new a"},
    {std::string(".b.partial-") + kNonceHex + "-2", "new b"},
    {std::string("sub/.c.partial-") + kNonceHex + "-3", "new c"},
    {std::string("../texture/.t.partial-") + kNonceHex + "-4", "new t"},
    {std::string(".a.previous-") + kNonceHex + "-1", "kept a"},
    {std::string(".d.partial-") + kNonceHex + "-5", "new d"},
    {"scratch.raw", "scratch"},
    {".a.partial-0000000000000000-1", "decoy"},
    {"d.partial-1", "decoy"},
};

uint64_t HashOf(const std::string& text) {
    ContentHash hash;
    hash.Update(fuzz::Bytes(text));
    return hash.Digest();
}

std::string Hex(uint64_t value) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

// Gives every line of text the checksum it would have in a journal of the
// nonce its header names (line numbers from 0).
std::string Sign(const std::string& text) {
    std::string signed_;
    uint64_t nonce = 0;
    int line = 0;
    for (size_t start = 0; start < text.size(); ++line) {
        size_t end = text.find('\n', start);
        const bool whole = end != std::string::npos;
        if (!whole) end = text.size();
        const std::string body = text.substr(start, end - start);
        if (line == 0 && (body.rfind("kestrel-journal 2 ", 0) == 0 || body.rfind("kestrel-journal 3 ", 0) == 0) &&
            body.size() >= 34) {
            nonce = std::strtoull(body.substr(18, 16).c_str(), nullptr, 16);
        }
        const uint64_t seed = (line == 0 ? 0 : nonce) ^ (0x9e3779b97f4a7c15ull * static_cast<uint64_t>(line + 1));
        signed_ += body + " " + Hex(HashText(body, seed)) + (whole ? "\n" : "");
        start = end + 1;
    }
    return signed_;
}

void WriteSeeds(fuzz::Seeds& seeds) {
    const std::string header = std::string("Skestrel-journal 2 ") + kNonceHex + " -\n";
    const std::string written = "w 1 1 a\nw 2 1 b\nw 3 1 sub/c\nw 4 1 ../texture/t\ns scratch.raw\n";
    const auto m = [](int index, const std::string& content) {
        return "m " + std::to_string(index) + " " + std::to_string(content.size()) + " " + Hex(HashOf(content)) + "\n";
    };
    const std::string commit = "c 4\n" + m(1, "new a") + m(2, "new b") + m(3, "new c") + m(4, "new t") + "e 4\n";
    seeds.Add("written", header + written);
    seeds.Add("written_nothing_kept", "T" + header.substr(1) + written);
    seeds.Add("committed", header + written + commit);
    seeds.Add("commit_cut", header + written + commit.substr(0, commit.size() - 3));
    seeds.Add("new_file_created", header + "w 1 0 d\nw 2 1 a\nc 2\n" + m(1, "new d") + m(2, "new a") + "e 2\n");
    seeds.Add("wrong_hash", header + "w 1 1 a\nw 2 1 b\nc 2\n" + m(1, "new a") + m(2, "other") + "e 2\n");
    seeds.Add("outside", header + "w 1 1 ../../sentinel\n");
    // Once read past its end: a signed header without its fields.
    seeds.Add("header_without_fields", "Skestrel-journal 2\n");
    seeds.Add("header_cut", "Skestrel-journal 2 00c0");
    // Sealed: the header counts the lines after it, up to "e".
    const std::string sealed = std::string("Skestrel-journal 3 ") + kNonceHex + " - 11\n";
    seeds.Add("sealed", sealed + written + commit);
    seeds.Add("sealed_given_up", sealed + written + commit + "x\n");
    seeds.Add("sealed_cut", sealed + written);
    seeds.Add("sealed_header_only", sealed);
    std::string raw = Sign(header.substr(1) + written + commit);
    seeds.Add("raw", "R" + raw);
    seeds.Dictionary({"kestrel-journal 2 ", "kestrel-journal 3 ", " 11\n", "x\n", kNonceHex, "w 1 1 ", "w 2 0 ", "m 1 5 ", "c 1\n", "e 1\n", "c 2\n",
                      "e 2\n", "s ", "../texture/", "sub/", "../../", "%25", "%09", "%0A", "\n"});
}

void Collect(const std::string& folder, Snapshot& files) {
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (it->is_regular_file(error)) files[fs::path(it->path()).lexically_normal().string()] = fuzz::ReadFile(it->path().string());
    }
}

std::string Normal(const std::string& path) { return fs::path(path).lexically_normal().string(); }

// Parsing alone: a journal read back from its own records reads the same.
void CheckParse(const std::string& text, CommitJournal& journal, JournalReading& reading) {
    reading = ReadCommitJournal(fuzz::Bytes(text), journal);
    if (reading != JournalReading::kRead) return;
    KESTREL_FUZZ_CHECK(journal.complete || journal.committed.empty());
    KESTREL_FUZZ_CHECK(!journal.sealed || journal.complete);
    KESTREL_FUZZ_CHECK(!journal.givenUp || journal.sealed);
    int line = 1;
    std::string again = EncodeJournalHeader(journal.nonce, journal.folderIdentity);
    for (const JournalFile& file : journal.written) again += EncodeJournalWritten(journal.nonce, line++, file);
    for (const std::string& path : journal.scratch) again += EncodeJournalScratch(journal.nonce, line++, path);
    if (journal.complete) again += EncodeJournalCommit(journal.nonce, line, journal.committed);
    if (journal.sealed) again = EncodeSealedJournal(journal);
    CommitJournal reread;
    KESTREL_FUZZ_CHECK(ReadCommitJournal(fuzz::Bytes(again), reread) == JournalReading::kRead);
    KESTREL_FUZZ_CHECK(reread.nonce == journal.nonce && reread.folderIdentity == journal.folderIdentity &&
                       reread.written == journal.written && reread.scratch == journal.scratch &&
                       reread.committed == journal.committed && reread.complete == journal.complete &&
                       reread.sealed == journal.sealed && reread.givenUp == journal.givenUp);
    for (const JournalFile& file : journal.written) KESTREL_FUZZ_CHECK(IsJournalPath(file.path));
}

[[maybe_unused]] void CheckRecovery(const std::string& text, const CommitJournal& journal, JournalReading reading,
                                    bool keptOld) {
    const std::string& base = fuzz::ScratchFolder("commit_journal");
    const std::string sentinel = base + "/sentinel";
    const std::string theater = base + "/theater";
    const std::string terrain = theater + "/terrain";
    static const bool sentinelWritten = fuzz::WriteFile(sentinel, fuzz::Bytes(kSentinelText));
    KESTREL_FUZZ_CHECK(sentinelWritten);
    fuzz::RemoveTree(theater);
    fs::create_directories(terrain + "/sub");
    fs::create_directories(theater + "/texture");
    for (const auto& [name, content] : kFiles) {
        if (!keptOld && name.find(".previous-") != std::string::npos) continue;
        KESTREL_FUZZ_CHECK(fuzz::WriteFile(Normal(terrain + "/" + name), fuzz::Bytes(content)));
    }
    const std::string journalPath = Normal(terrain + "/" + kJournalName);
    KESTREL_FUZZ_CHECK(fuzz::WriteFile(journalPath, fuzz::Bytes(text)));

    Snapshot before;
    Collect(base, before);
    const RecoveryResult result = RecoverCommit(terrain, false);
    Snapshot after;
    Collect(base, after);
    KESTREL_FUZZ_CHECK(fuzz::ReadFile(sentinel) == fuzz::Bytes(kSentinelText));

    if (reading != JournalReading::kRead) {
        KESTREL_FUZZ_CHECK(result.outcome == Recovery::kRefused ||
                           (reading == JournalReading::kNoHeader && result.outcome == Recovery::kEmptyJournal));
    }
    if (result.outcome == Recovery::kRefused) {
        KESTREL_FUZZ_CHECK(before == after);
        return;
    }
    if (result.outcome == Recovery::kEmptyJournal) {
        before.erase(journalPath);
        KESTREL_FUZZ_CHECK(before == after);
        return;
    }
    if (result.outcome == Recovery::kUnfinished) {
        // The journal stays: as it was, or, when the recovery had begun to
        // put the old files back, the same sealed journal marked given up.
        KESTREL_FUZZ_CHECK(after.count(journalPath) == 1);
        if (after[journalPath] != before[journalPath]) {
            CommitJournal marked;
            KESTREL_FUZZ_CHECK(ReadCommitJournal(after[journalPath], marked) == JournalReading::kRead);
            KESTREL_FUZZ_CHECK(journal.sealed && !journal.givenUp && marked.givenUp);
            marked.givenUp = false;
            KESTREL_FUZZ_CHECK(EncodeSealedJournal(marked) == EncodeSealedJournal(journal));
        }
        return;
    }
    KESTREL_FUZZ_CHECK(after.count(journalPath) == 0);
    KESTREL_FUZZ_CHECK(result.outcome != Recovery::kRolledForward || (journal.complete && !journal.givenUp));

    // The files the journal names, and what each committed target may hold.
    std::set<std::string> named;
    for (const JournalFile& file : journal.written) {
        const std::string target = Normal(terrain + "/" + file.path);
        named.insert(target);
        named.insert(Normal(StagedFileFor(target, journal.nonce, file.index)));
        named.insert(Normal(PreviousFileFor(target, journal.nonce, file.index)));
    }
    for (const std::string& path : journal.scratch) named.insert(Normal(terrain + "/" + path));
    std::set<std::string> paths;
    for (const auto& [path, content] : before) paths.insert(path);
    for (const auto& [path, content] : after) paths.insert(path);
    for (const std::string& path : paths) {
        if (path == journalPath || named.count(path) != 0) continue;
        if (IsStagedFileOfJournal(fs::path(path).filename().string(), journal.nonce)) continue;
        KESTREL_FUZZ_CHECK(before.count(path) == after.count(path) && (before.count(path) == 0 || before[path] == after[path]));
    }
    for (const JournalCommitted& record : journal.committed) {
        const JournalFile& file = journal.written[record.index - 1];
        const std::string target = Normal(terrain + "/" + file.path);
        const std::string previous = Normal(PreviousFileFor(target, journal.nonce, file.index));
        const auto now = after.find(target);
        const auto isNew = [&record](const std::vector<uint8_t>& content) {
            ContentHash hash;
            hash.Update(content);
            return content.size() == record.size && hash.Digest() == record.hash;
        };
        if (result.outcome == Recovery::kRolledForward) {
            KESTREL_FUZZ_CHECK(now != after.end() && isNew(now->second));
            continue;
        }
        // Put back: the kept old file, else the target as it was, unless
        // that was the new file of a target the run created.
        const auto kept = before.find(previous);
        const auto was = before.find(target);
        if (kept != before.end()) {
            KESTREL_FUZZ_CHECK(now != after.end() && now->second == kept->second);
        } else if (was != before.end() && !(isNew(was->second) && !file.existed)) {
            KESTREL_FUZZ_CHECK(now != after.end() && now->second == was->second);
        } else {
            KESTREL_FUZZ_CHECK(now == after.end());
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::WriteSeedsIfAsked(WriteSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    const bool signed_ = data[0] == 'S' || data[0] == 'T';
    const std::string text = signed_ ? Sign(rest) : rest;
    CommitJournal journal;
    JournalReading reading = JournalReading::kNotAJournal;
    CheckParse(text, journal, reading);
#ifdef KESTREL_FUZZ_RECOVERY
    CheckRecovery(text, journal, reading, data[0] != 'T');
#endif
    return 0;
}
