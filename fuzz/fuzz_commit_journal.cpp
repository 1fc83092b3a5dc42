// libFuzzer target: any bytes as a commit journal.
//
// Parsed as they are: a parsed journal, written out again, reads back the
// same, and the partial-file rule holds for its entries.  Then recovered in
// a scratch folder, with every "@" of the input standing for that folder's
// path so that entries can name the files there: recovery may only remove
// or move ".NAME.partial-*" files that the journal names beside their
// targets, and change only the targets of a complete commit (each to the
// content of its partial file).  A sentinel file beside the folder never
// changes.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "core/commit_journal.h"
#include "core/file_commit.h"
#include "fuzz/fuzz_support.h"

using namespace kestrel;

namespace {

namespace fs = std::filesystem;

using Snapshot = std::map<std::string, std::vector<uint8_t>>;

const char kSentinelText[] = "sentinel: never touched";

// The files of the scratch folder before each recovery: targets with and
// without partial files, partial files without targets, and look-alikes.
const std::pair<const char*, const char*> kFiles[] = {
    {"a", "old a"},           {".a.partial-1", "new a"},  {"b", "old b"},           {".b.partial-x2", "new b"},
    {"sub/c", "old c"},       {"sub/.c.partial-3", "new c"}, {".f.partial-9", "new f"}, {"d.partial-1", "decoy"},
    {".e.partial-", "empty"}, {".a.partial-2", "newer a"}, {".g", "a hidden file"},
};

void WriteSeeds(fuzz::Seeds& seeds) {
    const auto entry = [](const std::string& name, const std::string& partial) {
        return JournalEntry{"@/" + partial, "@/" + name};
    };
    const JournalEntry a = entry("a", ".a.partial-1");
    const JournalEntry b = entry("b", ".b.partial-x2");
    const JournalEntry c = entry("sub/c", "sub/.c.partial-3");
    const JournalEntry f = entry("f", ".f.partial-9");
    const std::string header = EncodeJournalHeader();
    seeds.Add("written_only", header + EncodeJournalWritten(a) + EncodeJournalWritten(c));
    const JournalEntry ab[] = {a, b};
    seeds.Add("committed", header + EncodeJournalWritten(a) + EncodeJournalWritten(b) + EncodeJournalCommit(ab));
    const JournalEntry acf[] = {a, c, f};
    seeds.Add("committed_three", header + EncodeJournalWritten(a) + EncodeJournalWritten(c) +
                                     EncodeJournalWritten(f) + EncodeJournalCommit(acf));
    const std::string commit = EncodeJournalCommit(ab);
    seeds.Add("commit_cut", header + EncodeJournalWritten(a) + commit.substr(0, commit.size() - 4));
    const JournalEntry forged[] = {{"@/d.partial-1", "@/a"}, {"@/.a.partial-1", "@/../sentinel"}};
    seeds.Add("forged", header + EncodeJournalCommit(forged));
    seeds.Add("escaped", header + EncodeJournalWritten({"@/odd%\tname\n/.x.partial-1", "@/odd%\tname\n/x"}));
    seeds.Dictionary({"kestrel-journal 1\n", "w @/", "m @/", "c 1\n", "e 1\n", "c 2\n", "e 2\n", ".partial-", "\t@/",
                      "%25", "%09", "%0A", "%0D", "/../", "/./", "sub/", ".a.partial-1", ".f.partial-9"});
}

void Collect(const std::string& folder, Snapshot& files) {
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (it->is_regular_file(error)) files[it->path().string()] = fuzz::ReadFile(it->path().string());
    }
}

bool IsPartialName(const std::string& path) {
    const std::string name = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
    return name.size() > 1 && name[0] == '.' && name.find(kPartialMarker) != std::string::npos;
}

// The path up to and including its last "/", as the journal's rule reads it.
std::string FolderPart(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string Normal(const std::string& path) { return fs::path(path).lexically_normal().string(); }

// Parsing alone: what a parsed journal holds, written again, reads the same.
void CheckParse(std::span<const uint8_t> bytes) {
    CommitJournal journal;
    if (!ParseCommitJournal(bytes, journal)) return;
    KESTREL_FUZZ_CHECK(journal.complete || journal.committed.empty());
    std::string text = EncodeJournalHeader();
    for (const JournalEntry& entry : journal.written) text += EncodeJournalWritten(entry);
    if (journal.complete) text += EncodeJournalCommit(journal.committed);
    CommitJournal again;
    KESTREL_FUZZ_CHECK(ParseCommitJournal(fuzz::Bytes(text), again));
    KESTREL_FUZZ_CHECK(again.complete == journal.complete && again.written == journal.written &&
                       again.committed == journal.committed);

    for (const auto* entries : {&journal.written, &journal.committed}) {
        for (const JournalEntry& entry : *entries) {
            KESTREL_FUZZ_CHECK(!entry.temporary.empty() && !entry.target.empty());
            if (IsPartialFileOf(entry.temporary, entry.target)) {
                KESTREL_FUZZ_CHECK(FolderPart(entry.temporary) == FolderPart(entry.target));
                KESTREL_FUZZ_CHECK(IsPartialName(entry.temporary));
            }
            const std::string name = entry.target.substr(FolderPart(entry.target).size());
            if (!name.empty() && name != "." && name != "..") {
                KESTREL_FUZZ_CHECK(IsPartialFileOf(PartialFileFor(entry.target, "1"), entry.target));
            }
            KESTREL_FUZZ_CHECK(!IsPartialFileOf(entry.target, PartialFileFor(entry.target, "1")));
        }
    }
}

void CheckRecovery(std::span<const uint8_t> bytes) {
    const std::string& base = fuzz::ScratchFolder("commit_journal");
    const std::string sentinel = base + "/sentinel";
    const std::string work = base + "/work";
    static const bool sentinelWritten = fuzz::WriteFile(sentinel, fuzz::Bytes(kSentinelText));
    KESTREL_FUZZ_CHECK(sentinelWritten);
    fuzz::RemoveTree(work);
    fs::create_directories(work + "/sub");
    for (const auto& [name, text] : kFiles) KESTREL_FUZZ_CHECK(fuzz::WriteFile(work + "/" + name, fuzz::Bytes(text)));

    std::string text;
    for (const uint8_t byte : bytes) {
        if (byte == '@') {
            text += work;
        } else {
            text += static_cast<char>(byte);
        }
    }
    const std::string journalPath = work + "/" + kJournalName;
    KESTREL_FUZZ_CHECK(fuzz::WriteFile(journalPath, fuzz::Bytes(text)));

    Snapshot before;
    Collect(base, before);
    const Recovery result = RecoverCommit(journalPath);
    Snapshot after;
    Collect(base, after);
    KESTREL_FUZZ_CHECK(fuzz::ReadFile(sentinel) == fuzz::Bytes(kSentinelText));

    CommitJournal journal;
    if (!ParseCommitJournal(fuzz::Bytes(text), journal)) {
        KESTREL_FUZZ_CHECK(result == Recovery::kFailed && before == after);
        return;
    }
    KESTREL_FUZZ_CHECK(result == (journal.complete ? Recovery::kRolledForward : Recovery::kRolledBack) ||
                       (journal.complete && result == Recovery::kFailed));

    // What the journal allows to change.
    std::set<std::string> partials;
    std::map<std::string, std::set<std::string>> movedFrom;  // target -> its partial files
    for (const JournalEntry& entry : journal.written) {
        if (IsPartialFileOf(entry.temporary, entry.target)) partials.insert(Normal(entry.temporary));
    }
    for (const JournalEntry& entry : journal.committed) {
        if (!IsPartialFileOf(entry.temporary, entry.target)) continue;
        partials.insert(Normal(entry.temporary));
        movedFrom[Normal(entry.target)].insert(Normal(entry.temporary));
    }

    std::set<std::string> paths;
    for (const auto& [path, content] : before) paths.insert(path);
    for (const auto& [path, content] : after) paths.insert(path);
    for (const std::string& path : paths) {
        const auto was = before.find(path);
        const auto now = after.find(path);
        const bool changed = (was == before.end()) != (now == after.end()) ||
                             (was != before.end() && was->second != now->second);
        if (!changed || path == journalPath) continue;
        if (partials.count(path) != 0 && now == after.end()) continue;  // removed or moved away
        const auto sources = movedFrom.find(path);
        KESTREL_FUZZ_CHECK(sources != movedFrom.end() && now != after.end());
        bool fromItsPartial = false;
        for (const std::string& source : sources->second) {
            const auto old = before.find(source);
            fromItsPartial = fromItsPartial || (old != before.end() && old->second == now->second);
        }
        KESTREL_FUZZ_CHECK(fromItsPartial);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::SkipFlushes();
    fuzz::WriteSeedsIfAsked(WriteSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    CheckParse(bytes);
    CheckRecovery(bytes);
    return 0;
}
