#include "core/file_commit.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <functional>
#include <random>
#include <set>
#include <system_error>
#include <thread>

#include "core/content_hash.h"
#include "core/file_system.h"
#include "os/platform_files.h"
#include "os/read_only_file.h"

namespace kestrel {
namespace {

// A journal takes two lines a file, about 120 bytes (a few hundred at most);
// anything larger than the most files a run may write could need is not one
// of ours.
constexpr int64_t kLargestJournal = int64_t{1} << 30;
// From this many new files on, a commit flushes the file system that holds
// them once rather than each file: each flush of a file is a wait for the
// disk of its own (on a journaling file system, for a commit of its
// journal), which for the thousands of test tiles of a rebuild adds up to
// minutes.
constexpr size_t kFlushTogether = 64;
// Many files are removed or flushed by up to this many threads, each with
// this many files at least.
constexpr size_t kMostFileThreads = 16;
constexpr size_t kFilesPerThread = 64;

bool Exists(const std::string& path) { return platform::Inspect(path).exists; }

uint64_t NewNonce() {
    uint64_t nonce = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) *
                     0x9e3779b97f4a7c15ull;
    nonce ^= static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
    nonce ^= static_cast<uint64_t>(platform::ProcessId()) << 40;
    try {
        std::random_device device;
        nonce ^= (static_cast<uint64_t>(device()) << 32) ^ device();
    } catch (...) {
        // The clocks and the process number alone then.
    }
    return nonce;
}

// The absolute path of a journal path (relative to folder, "/" between its
// parts).
std::string FromJournalPath(const std::string& folder, const std::string& path) {
    std::string native = path;
    std::replace(native.begin(), native.end(), '/', platform::kPreferredSeparator);
    return JoinPath(folder, native);
}

// One file of a journal, with the names of its new and kept old files.
struct EntryFiles {
    std::string name;  // as the journal names it
    std::string target;
    std::string staged;
    std::string previous;
    bool existed = false;
    uint64_t size = 0;
    uint64_t hash = 0;
};

enum class EntryState {
    kWaiting,  // the new file is there, complete
    kInPlace,  // the target is the new file
    kLost,     // neither
};

// Where one file of a commit stands; false (error set) when a file that is
// there cannot be read.
bool StateOf(const EntryFiles& entry, EntryState& state, int& error, std::string& file) {
    const auto matches = [&](const std::string& path, bool& same) {
        uint64_t size = 0;
        uint64_t hash = 0;
        if (!HashFile(path, size, hash, error)) {
            file = path;
            return false;
        }
        same = size == entry.size && hash == entry.hash;
        return true;
    };
    bool same = false;
    if (Exists(entry.staged)) {
        if (!matches(entry.staged, same)) return false;
        state = same ? EntryState::kWaiting : EntryState::kLost;
        return true;
    }
    if (Exists(entry.target)) {
        if (!matches(entry.target, same)) return false;
        state = same ? EntryState::kInPlace : EntryState::kLost;
        return true;
    }
    state = EntryState::kLost;
    return true;
}

// Puts a waiting new file in place, keeping the old one beside it.
int MoveIntoPlace(const EntryFiles& entry, bool durable) {
    // Kept already (an earlier attempt stopped between the two steps).
    if (Exists(entry.previous)) return platform::MoveReplacing(entry.staged, entry.target, durable);
    if (Exists(entry.target)) return platform::ReplaceKeepingOld(entry.staged, entry.target, entry.previous);
    return platform::MoveReplacing(entry.staged, entry.target, durable);
}

// Puts the old file back where a new one is, or was about to be; moved
// tells whether a target changed.
int PutBack(const EntryFiles& entry, EntryState state, bool durable, bool& moved) {
    moved = false;
    if (Exists(entry.previous)) {
        if (const int error = platform::MoveReplacing(entry.previous, entry.target, durable)) return error;
        moved = state != EntryState::kWaiting;
        // Two links to one file: the move leaves both names.
        if (Exists(entry.previous)) return platform::RemoveFile(entry.previous);
        return 0;
    }
    if (state == EntryState::kInPlace && !entry.existed) {
        const int error = platform::RemoveFile(entry.target);
        moved = error == 0;
        return error == ENOENT ? 0 : error;
    }
    return 0;
}

// Calls each(i) for every i in [0, count), for many on several threads at
// once (this one among them): removing or flushing a file waits for the
// disk (a file system that discards freed blocks at once takes milliseconds
// to remove a file), and the disk takes many such requests together.
void OnSeveralThreads(size_t count, const std::function<void(size_t)>& each) {
    const auto run = [&each](size_t first, size_t end) {
        for (size_t i = first; i < end; ++i) each(i);
    };
    const size_t threads = std::min(kMostFileThreads, count / kFilesPerThread);
    if (threads < 2) {
        run(0, count);
        return;
    }
    const auto part = [count, threads](size_t t) { return count * t / threads; };
    std::vector<std::thread> helpers;
    try {
        for (size_t t = 1; t < threads; ++t) helpers.emplace_back(run, part(t), part(t + 1));
    } catch (const std::system_error&) {
        // No more threads to be had: this one does the rest.
    }
    run(part(0), part(1));
    for (size_t t = helpers.size() + 1; t < threads; ++t) run(part(t), part(t + 1));
    for (std::thread& helper : helpers) helper.join();
}

// Removes files, ignoring those already gone; 0 or the first failure (its
// file in failed).  durable: their folders are flushed afterwards.
int RemoveAll(const std::vector<std::string>& files, std::string& failed, bool durable) {
    std::vector<int> errors(files.size(), 0);
    OnSeveralThreads(files.size(), [&files, &errors](size_t i) { errors[i] = platform::RemoveFile(files[i]); });
    int first = 0;
    std::set<std::string> folders;
    for (size_t i = 0; i < files.size(); ++i) {
        if (errors[i] == 0) {
            folders.insert(FolderOf(files[i]));
        } else if (errors[i] != ENOENT && first == 0) {
            first = errors[i];
            failed = files[i];
        }
    }
    if (durable) {
        for (const std::string& folder : folders) platform::SyncFolder(folder);
    }
    return first;
}

void SyncFoldersOf(const std::vector<EntryFiles>& entries, bool durable) {
    if (!durable) return;
    std::set<std::string> folders;
    for (const EntryFiles& entry : entries) folders.insert(FolderOf(entry.target));
    for (const std::string& folder : folders) platform::SyncFolder(folder);
}

RecoveryResult Refused(std::string why) {
    RecoveryResult result;
    result.outcome = Recovery::kRefused;
    result.why = std::move(why);
    return result;
}

RecoveryResult Unfinished(std::string file, int error, bool undoing, std::vector<std::string> moved = {}) {
    RecoveryResult result;
    result.outcome = Recovery::kUnfinished;
    result.file = std::move(file);
    result.error = error;
    result.undoing = undoing;
    result.moved = std::move(moved);
    return result;
}

std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

// Removes the stray new files of interrupted writes in folder that no
// journal names any more.
void RemovePartialFiles(const std::string& folder) {
    for (const std::string& name : platform::FolderEntries(folder)) {
        std::string target;
        if (IsStagedFileName(name, target)) platform::RemoveFile(JoinPath(folder, name));
    }
}

// The files a journal names, as paths in the folder it lies in, and what
// the folder tells of whether the journal is its own.
struct JournalFiles {
    std::string journalPath;
    std::vector<EntryFiles> written;
    std::vector<std::string> scratch;
    std::vector<std::string> staged;  // the new files, as written beside their targets
    // Its own new or kept old files, named with its nonce, show that a
    // journal belongs here (a target that merely holds the new content may
    // hold it anywhere).
    bool anyStaged = false;
    // Written in a folder other than this one.
    bool otherFolder = false;
    // Found in the folders the run may have written in, by the journal's
    // nonce, whether or not the journal (perhaps cut) names them: its new
    // files, and the first of its kept old files.
    std::vector<std::string> ownStaged;
    std::string ownPrevious;
};

// The folders a run may have written in: the journal's, those of the files
// it names, and the folders beside the journal's (where a journal cut short
// names none).
std::vector<std::string> FoldersOfRun(const std::string& folder, const std::vector<EntryFiles>& written) {
    std::set<std::string> folders{folder};
    for (const EntryFiles& entry : written) folders.insert(FolderOf(entry.target));
    const std::string parent = FolderOf(folder);
    if (!parent.empty() && parent != folder) {
        for (const std::string& name : platform::FolderEntries(parent)) {
            const std::string path = JoinPath(parent, name);
            if (platform::InspectEntry(path).folder) folders.insert(path);
        }
    }
    return {folders.begin(), folders.end()};
}

const char kOtherFolderWhy[] = "belongs to another folder: none of the files it names are here";

JournalFiles FilesOfJournal(const std::string& folder, const std::string& journalPath, const CommitJournal& journal) {
    JournalFiles files;
    files.journalPath = journalPath;
    for (const JournalFile& file : journal.written) {
        EntryFiles entry;
        entry.name = file.path;
        entry.target = FromJournalPath(folder, file.path);
        entry.staged = StagedFileFor(entry.target, journal.nonce, file.index);
        entry.previous = PreviousFileFor(entry.target, journal.nonce, file.index);
        entry.existed = file.existed;
        files.staged.push_back(entry.staged);
        files.written.push_back(std::move(entry));
    }
    for (const std::string& path : journal.scratch) files.scratch.push_back(FromJournalPath(folder, path));
    for (const std::string& name : platform::FolderEntries(folder)) {
        files.anyStaged = files.anyStaged || IsFileOfJournal(name, journal.nonce);
    }
    for (const std::string& place : FoldersOfRun(folder, files.written)) {
        for (const std::string& name : platform::FolderEntries(place)) {
            if (IsStagedFileOfJournal(name, journal.nonce)) files.ownStaged.push_back(JoinPath(place, name));
            if (files.ownPrevious.empty() && IsPreviousFileOfJournal(name, journal.nonce)) {
                files.ownPrevious = JoinPath(place, name);
            }
        }
    }
    const std::string identity = platform::FolderIdentity(folder);
    files.otherFolder = !journal.folderIdentity.empty() && !identity.empty() && identity != journal.folderIdentity;
    return files;
}

// A new or kept old file of any run in the folders a run may have written
// in; "" when there is none.
std::string AnyFileOfARun(const std::string& folder) {
    for (const std::string& place : FoldersOfRun(folder, {})) {
        for (const std::string& name : platform::FolderEntries(place)) {
            std::string target;
            const size_t kept = name.find(kPreviousMarker);
            if (IsStagedFileName(name, target) || (name[0] == '.' && kept != std::string::npos && kept > 1)) {
                return JoinPath(place, name);
            }
        }
    }
    return {};
}

// A journal path as a key for the file it names, so that two paths of one
// file compare equal: "../terrain/a" in "terrain" is "a", and where the
// file system ignores case, "A" is "a" too.
std::string SameFileKey(const std::string& folderName, std::string path) {
    if (!platform::kNamesAreCaseSensitive) {
        for (char& c : path) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    std::string up = "../" + folderName + "/";
    if (!platform::kNamesAreCaseSensitive) {
        for (char& c : up) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return path.compare(0, up.size(), up) == 0 ? path.substr(up.size()) : path;
}

// A scratch file of the journal that is also a file its run wrote (removing
// it would remove that file, old or new); "" when there is none.  No run
// writes such a journal.
std::string ScratchAlsoWritten(const std::string& folder, const CommitJournal& journal) {
    const std::string folderName = FileNameOf(folder);
    std::set<std::string> written;
    for (const JournalFile& file : journal.written) written.insert(SameFileKey(folderName, file.path));
    for (const std::string& path : journal.scratch) {
        if (written.count(SameFileKey(folderName, path)) != 0) return path;
    }
    return {};
}

// Removes the scratch files, then the journal, once the files are settled;
// should one stay, the result says which files the recovery had moved
// (moved, put back when undoing).
RecoveryResult RemoveJournal(const JournalFiles& files, RecoveryResult result, bool flushToDisk, bool undoing,
                             std::vector<std::string> moved) {
    std::string failed;
    if (const int removed = RemoveAll(files.scratch, failed, flushToDisk)) {
        return Unfinished(failed, removed, undoing, std::move(moved));
    }
    if (const int removed = RemoveAll({files.journalPath}, failed, flushToDisk)) {
        return Unfinished(failed, removed, undoing, std::move(moved));
    }
    return result;
}

// A journal without its commit record: the new files go, the old stay.
RecoveryResult RollBack(const JournalFiles& files, bool flushToDisk) {
    // Nothing can have moved before the commit record was complete: an old
    // file kept aside (named in the journal or not: a journal cut after the
    // moves began names fewer files than the run wrote), or a target that
    // has appeared, means the journal does not tell what happened.
    if (!files.ownPrevious.empty()) {
        return Refused("does not match the files beside it: " + Quoted(files.ownPrevious) +
                       " was kept as if its commit had begun");
    }
    for (const EntryFiles& entry : files.written) {
        if (Exists(entry.previous)) {
            return Refused("does not match the files beside it: " + Quoted(entry.previous) +
                           " was kept as if its commit had begun");
        }
        if (!entry.existed && Exists(entry.target) && !Exists(entry.staged)) {
            return Refused("does not match the files beside it: " + Quoted(entry.target) +
                           " appeared although its commit had not begun");
        }
    }
    // A journal whose files are nowhere here, in a folder other than the one
    // it was written in, was copied here: it is not this folder's.
    if (files.otherFolder && !files.anyStaged) return Refused(kOtherFolderWhy);
    // Its new files, those the journal names and those of its nonce that a
    // record lost in a power cut no longer names.
    std::vector<std::string> staged = files.staged;
    staged.insert(staged.end(), files.ownStaged.begin(), files.ownStaged.end());
    std::string failed;
    if (const int removed = RemoveAll(staged, failed, flushToDisk)) return Unfinished(failed, removed, true);
    RecoveryResult result;
    result.outcome = Recovery::kRolledBack;
    return RemoveJournal(files, result, flushToDisk, true, {});
}

// Every new file is waiting or in place: the moves are finished.
RecoveryResult RollForward(const JournalFiles& files, const std::vector<EntryFiles>& committed,
                           const std::vector<EntryState>& states, bool flushToDisk) {
    std::vector<std::string> moved;
    for (size_t i = 0; i < committed.size(); ++i) {
        if (states[i] != EntryState::kWaiting) continue;
        if (const int error = MoveIntoPlace(committed[i], flushToDisk)) {
            SyncFoldersOf(committed, flushToDisk);
            return Unfinished(committed[i].target, error, false, std::move(moved));
        }
        moved.push_back(committed[i].name);
    }
    SyncFoldersOf(committed, flushToDisk);
    std::vector<std::string> leftovers = files.staged;
    for (const EntryFiles& entry : committed) leftovers.push_back(entry.previous);
    std::string failed;
    if (const int removed = RemoveAll(leftovers, failed, flushToDisk)) {
        return Unfinished(failed, removed, false, std::move(moved));
    }
    RecoveryResult result;
    result.outcome = Recovery::kRolledForward;
    return RemoveJournal(files, result, flushToDisk, false, std::move(moved));
}

// Writes a sealed journal anew with the record that its change is given up
// (whole beside it, then moved over it); false when it cannot be.
bool MarkGivenUp(const std::string& journalPath, CommitJournal journal, bool flushToDisk) {
    journal.givenUp = true;
    const std::string text = EncodeSealedJournal(journal);
    const std::string marked = SealedJournalFileFor(journalPath, journal.nonce);
    platform::NewFile file;
    const bool written = file.Create(marked, platform::DefaultFilePermissions()) &&
                         file.Write(text.data(), text.size()) && (!flushToDisk || file.Sync()) && file.Close();
    if (written && platform::MoveReplacing(marked, journalPath, flushToDisk) == 0) {
        if (flushToDisk) platform::SyncFolder(FolderOf(journalPath));
        return true;
    }
    file.Close();
    platform::RemoveFile(marked);
    return false;
}

// A new file is missing or damaged (or the change was given up): the
// commit cannot be finished, so every old file goes back, which needs each
// replaced one kept.
RecoveryResult PutBackOldFiles(const JournalFiles& files, const CommitJournal& journal,
                               const std::vector<EntryFiles>& committed, const std::vector<EntryState>& states,
                               const std::string& lostFile, bool flushToDisk) {
    const std::string why = lostFile.empty() ? std::string("its run gave it up")
                                             : Quoted(lostFile) + " is missing or damaged";
    for (size_t i = 0; i < committed.size(); ++i) {
        const EntryFiles& entry = committed[i];
        const bool oldKept = Exists(entry.previous);
        const bool replaced = states[i] == EntryState::kInPlace && entry.existed;
        const bool oldGone = states[i] == EntryState::kLost && entry.existed && !Exists(entry.target);
        // Given up, the change is undone only once every replaced file was
        // found kept: one that holds the new content with none kept was put
        // back already (by a recovery that was stopped), its old content
        // being the same as the new.
        if (replaced && !oldKept && journal.givenUp) continue;
        if ((replaced || oldGone) && !oldKept) {
            return Refused("cannot be finished, because " + why + ", nor undone, because the old " +
                           Quoted(entry.target) + " was not kept");
        }
    }
    // From here the journal says the change is given up, so that a recovery
    // stopped while putting back is undone again, never finished.  (Should
    // it not be writable, it is done as before; stopped half-way, that
    // recovery may then be refused by the next one, with every file kept.)
    if (journal.sealed && !journal.givenUp) MarkGivenUp(files.journalPath, journal, flushToDisk);
    std::vector<std::string> moved;
    for (size_t i = committed.size(); i-- > 0;) {
        bool changed = false;
        if (const int error = PutBack(committed[i], states[i], flushToDisk, changed)) {
            SyncFoldersOf(committed, flushToDisk);
            return Unfinished(committed[i].target, error, true, std::move(moved));
        }
        if (changed) moved.push_back(committed[i].name);
    }
    SyncFoldersOf(committed, flushToDisk);
    std::vector<std::string> staged = files.staged;
    staged.insert(staged.end(), files.ownStaged.begin(), files.ownStaged.end());
    std::string failed;
    if (const int removed = RemoveAll(staged, failed, flushToDisk)) return Unfinished(failed, removed, true, std::move(moved));
    RecoveryResult result;
    result.outcome = lostFile.empty() ? Recovery::kRolledBack : Recovery::kPutBack;
    result.file = lostFile;
    return RemoveJournal(files, result, flushToDisk, true, std::move(moved));
}

// A journal with its commit record: each file is checked against it, then
// the change is finished, or undone when a new file is lost.
RecoveryResult SettleCommitted(const JournalFiles& files, const CommitJournal& journal, bool flushToDisk) {
    std::vector<EntryFiles> committed;
    std::vector<EntryState> states;
    bool anyHere = files.anyStaged;
    bool allInPlace = true;
    for (const JournalCommitted& record : journal.committed) {
        EntryFiles entry = files.written[record.index - 1];
        entry.size = record.size;
        entry.hash = record.hash;
        EntryState state = EntryState::kLost;
        int error = 0;
        std::string file;
        if (!StateOf(entry, state, error, file)) return Unfinished(file, error, false);
        anyHere = anyHere || Exists(entry.previous);
        allInPlace = allInPlace && state == EntryState::kInPlace;
        committed.push_back(std::move(entry));
        states.push_back(state);
    }
    if (files.otherFolder && !anyHere && !allInPlace) return Refused(kOtherFolderWhy);

    if (journal.givenUp) return PutBackOldFiles(files, journal, committed, states, std::string(), flushToDisk);
    const auto lost = std::find(states.begin(), states.end(), EntryState::kLost);
    if (lost == states.end()) return RollForward(files, committed, states, flushToDisk);
    const std::string& lostFile = committed[static_cast<size_t>(lost - states.begin())].target;
    return PutBackOldFiles(files, journal, committed, states, lostFile, flushToDisk);
}

}  // namespace

RecoveryResult RecoverCommit(const std::string& folder, bool flushToDisk) {
    const std::string journalPath = JoinPath(folder, kJournalName);
    std::vector<uint8_t> bytes;
    int error = 0;
    if (!ReadWholeFile(journalPath, bytes, kLargestJournal, &error)) {
        if (error == ENOENT) return {};
        return Unfinished(journalPath, error, false);
    }
    CommitJournal journal;
    int line = 0;
    switch (ReadCommitJournal(bytes, journal, &line)) {
        case JournalReading::kRead: break;
        case JournalReading::kNoHeader: {
            // Stopped while its first line was written, before any file of
            // its run: there is nothing to undo.  Unless files of some run
            // lie about, as they would beside a journal damaged later.
            if (const std::string file = AnyFileOfARun(folder); !file.empty()) {
                return Refused("is damaged (line 1), and " + Quoted(file) + " may be one of the files it named");
            }
            std::string failed;
            if (const int removed = RemoveAll({journalPath}, failed, flushToDisk)) {
                return Unfinished(failed, removed, false);
            }
            RecoveryResult result;
            result.outcome = Recovery::kEmptyJournal;
            return result;
        }
        case JournalReading::kNotAJournal:
            return Refused("is not a journal of these tools (or of an older version of them)");
        case JournalReading::kCutShort:
            return Refused("is cut short: its first line counts " + std::to_string(journal.sealedLines + 1) +
                           " lines, and only " + std::to_string(line) + " are there");
        case JournalReading::kDamaged: return Refused("is damaged (line " + std::to_string(line) + ")");
        case JournalReading::kOutside:
            return Refused("names a file outside its folder (line " + std::to_string(line) + ")");
    }
    if (const std::string both = ScratchAlsoWritten(folder, journal); !both.empty()) {
        return Refused("names " + Quoted(both) + " both as a file of its run and as a scratch file");
    }
    const JournalFiles files = FilesOfJournal(folder, journalPath, journal);
    if (!journal.complete) return RollBack(files, flushToDisk);
    return SettleCommitted(files, journal, flushToDisk);
}

bool JournalWaits(const std::string& folder) {
    const std::string journalPath = JoinPath(folder, kJournalName);
    if (!Exists(journalPath)) return false;
    std::vector<uint8_t> bytes;
    int error = 0;
    // One that cannot be read is not known to be harmless.
    if (!ReadWholeFile(journalPath, bytes, kLargestJournal, &error)) return error != ENOENT;
    CommitJournal journal;
    return ReadCommitJournal(bytes, journal) != JournalReading::kNoHeader || !AnyFileOfARun(folder).empty();
}

FileCommit::~FileCommit() {
    // A commit that stopped half-way leaves everything to the next run.
    if (phase_.load() != CommitPhase::kMoving) {
        RemoveRunFiles();
        RemoveJournal();
    }
    journal_.Close();
}

bool FileCommit::Begin(const std::string& journalFolder, bool flushToDisk) {
    flushToDisk_ = flushToDisk;
    const std::string given = journalFolder.empty() ? std::string(".") : journalFolder;
    // Shown to the user: one kind of separator throughout.
    journalPath_ = JoinPath(given, kJournalName);
    std::replace_if(journalPath_.begin(), journalPath_.end(), platform::IsSeparator, platform::kPreferredSeparator);
    if (const int error = folderLock_.Lock(given)) {
        error_ = error;
        return false;
    }
    const std::optional<std::string> real = platform::CanonicalPath(given);
    if (!real) {
        error_ = errno != 0 ? errno : ENOENT;
        return false;
    }
    folder_ = *real;
    recovered_ = RecoverCommit(folder_, flushToDisk_);
    if (recovered_.outcome == Recovery::kRefused || recovered_.outcome == Recovery::kUnfinished) return true;
    RemovePartialFiles(folder_);
    nonce_ = NewNonce();
    folderIdentity_ = platform::FolderIdentity(folder_);
    // Held before the run writes anything, so that its flush reports any
    // write that failed since.  Where it cannot be held, the files are
    // flushed one by one.
    if (flushToDisk_) fileSystem_.Open(folder_);
    journalLines_ = 1;  // the header's line comes first
    usable_ = true;
    return true;
}

bool FileCommit::Usable() const { return usable_; }

size_t FileCommit::StagedCount() const {
    std::lock_guard lock(mutex_);
    return stagedCount_;
}

bool FileCommit::TriedAnything() const {
    std::lock_guard lock(mutex_);
    return !recorded_.empty() || writeFailed_;
}

bool FileCommit::OutOfSpace() const {
    std::lock_guard lock(mutex_);
    return platform::IsOutOfSpace(writeError_) || platform::IsOutOfSpace(error_) ||
           platform::IsOutOfSpace(flushError_);
}

std::string FileCommit::RelativePath(const std::string& target) const {
    if (folder_.empty()) return {};
    const auto below = [&target](const std::string& folder) -> std::string {
        std::string prefix = folder;
        if (prefix.empty() || !platform::IsSeparator(prefix.back())) prefix += platform::kPreferredSeparator;
        if (target.size() <= prefix.size() || target.compare(0, prefix.size(), prefix) != 0) return {};
        std::string rest = target.substr(prefix.size());
        std::replace_if(rest.begin(), rest.end(), platform::IsSeparator, '/');
        return rest;
    };
    std::string path = below(folder_);
    if (path.empty()) {
        const std::string parent = FolderOf(folder_);
        if (parent != folder_) {
            path = below(parent);
            if (!path.empty()) path = "../" + path;
        }
    }
    return IsJournalPath(path) ? path : std::string();
}

bool FileCommit::Covers(const std::string& target) const { return !RelativePath(target).empty(); }

bool FileCommit::AppendToJournal(const std::string& text) {
    if (!journalWritten_) {
        const std::string header = EncodeJournalHeader(nonce_, folderIdentity_);
        if (!journal_.Create(journalPath_, platform::DefaultFilePermissions())) return false;
        journalWritten_ = true;
        if (!journal_.Write(header.data(), header.size())) return false;
    }
    if (!journal_.IsOpen()) return false;
    return journal_.Write(text.data(), text.size());
}

bool FileCommit::RecordNewFile(const std::string& target, bool targetExists, std::string& staged) {
    std::lock_guard lock(mutex_);
    const std::string path = RelativePath(target);
    const uint32_t index = lastIndex_ + 1;
    if (index > kMostJournalFiles) {
        error_ = EFBIG;
        return false;
    }
    if (path.empty() || !AppendToJournal(EncodeJournalWritten(nonce_, journalLines_, {index, targetExists, path}))) {
        error_ = path.empty() ? EINVAL : journal_.Error();
        return false;
    }
    ++journalLines_;
    lastIndex_ = index;
    staged = StagedFileFor(target, nonce_, index);
    Staged entry;
    entry.index = index;
    entry.existed = targetExists;
    entry.target = target;
    entry.file = staged;
    recordedByFile_[staged] = recorded_.size();
    recorded_.push_back(std::move(entry));
    return true;
}

bool FileCommit::RecordScratchFile(const std::string& path) {
    const std::optional<std::string> absolute = RealPath(path);
    if (!absolute) return true;
    std::lock_guard lock(mutex_);
    const std::string relative = RelativePath(*absolute);
    if (relative.empty() || std::find(scratch_.begin(), scratch_.end(), *absolute) != scratch_.end()) return true;
    if (!AppendToJournal(EncodeJournalScratch(nonce_, journalLines_, relative))) {
        error_ = journal_.Error();
        return false;
    }
    ++journalLines_;
    scratch_.push_back(*absolute);
    return true;
}

void FileCommit::Stage(const std::string& staged, uint64_t size, uint64_t hash) {
    std::lock_guard lock(mutex_);
    const auto recorded = recordedByFile_.find(staged);
    if (recorded == recordedByFile_.end()) return;
    const size_t place = recorded->second;
    Staged& entry = recorded_[place];
    // A file written twice in one run: the later one counts.
    const auto [earlier, first] = stagedByTarget_.try_emplace(entry.target, place);
    if (!first && earlier->second != place) {
        Staged& replaced = recorded_[earlier->second];
        if (replaced.staged) {
            platform::RemoveFile(replaced.file);
            replaced.staged = false;
            --stagedCount_;
        }
        earlier->second = place;
    }
    if (!entry.staged) ++stagedCount_;
    entry.staged = true;
    entry.flushed = false;
    entry.size = size;
    entry.hash = hash;
}

void FileCommit::WriteFailed(int error) {
    std::lock_guard lock(mutex_);
    if (!writeFailed_) writeError_ = error;
    writeFailed_ = true;
}

void FileCommit::GiveUp() {
    std::lock_guard lock(mutex_);
    gaveUp_ = true;
}

void FileCommit::RemoveRunFiles() {
    std::vector<std::string> files;
    {
        std::lock_guard lock(mutex_);
        for (const Staged& entry : recorded_) {
            if (!entry.moved) files.push_back(entry.file);
        }
        files.insert(files.end(), scratch_.begin(), scratch_.end());
        recorded_.clear();
        recordedByFile_.clear();
        stagedByTarget_.clear();
        stagedCount_ = 0;
        scratch_.clear();
    }
    std::string failed;
    RemoveAll(files, failed, flushToDisk_);
}

bool FileCommit::RemoveJournal() {
    journal_.Close();
    if (!journalWritten_) return true;
    const int error = platform::RemoveFile(journalPath_);
    if (error == 0 && flushToDisk_) platform::SyncFolder(folder_);
    journalWritten_ = false;
    return error == 0 || error == ENOENT;
}

int FileCommit::SealJournal(const std::vector<JournalCommitted>& records) {
    // Written whole beside the journal, then moved over it: the journal is
    // at every moment either the unsealed one or the sealed one, never a
    // sealed one cut short.
    const std::string sealedPath = SealedJournalFileFor(journalPath_, nonce_);
    // The unsealed journal is complete: this run writes no more to it.
    journal_.Close();
    platform::NewFile& sealed = journal_;
    if (!sealed.Create(sealedPath, platform::DefaultFilePermissions())) return sealed.Error() != 0 ? sealed.Error() : EIO;
    const uint64_t lines = recorded_.size() + scratch_.size() + records.size() + 2;
    std::string text = EncodeSealedJournalHeader(nonce_, folderIdentity_, lines);
    int line = 1;
    bool written = true;
    // In pieces: the journal of a run of millions of files is large.
    const auto put = [&](std::string&& piece) {
        text += piece;
        if (text.size() >= (1u << 20)) {
            written = written && sealed.Write(text.data(), text.size());
            text.clear();
        }
    };
    for (const Staged& entry : recorded_) {
        put(EncodeJournalWritten(nonce_, line++, {entry.index, entry.existed, RelativePath(entry.target)}));
    }
    for (const std::string& path : scratch_) put(EncodeJournalScratch(nonce_, line++, RelativePath(path)));
    put(EncodeJournalCommitStart(nonce_, line++, records.size()));
    for (const JournalCommitted& record : records) put(EncodeJournalCommitted(nonce_, line++, record));
    put(EncodeJournalCommitEnd(nonce_, line++, records.size()));
    written = written && sealed.Write(text.data(), text.size()) && (!flushToDisk_ || sealed.Sync());
    // Moved while still open (others may move it), so that the record that
    // the run gave up can follow.
    int error = written ? 0 : (sealed.Error() != 0 ? sealed.Error() : EIO);
    if (error == 0) error = platform::MoveReplacing(sealedPath, journalPath_, flushToDisk_);
    if (error != 0) {
        sealed.Close();
        platform::RemoveFile(sealedPath);
        return error;
    }
    if (flushToDisk_) platform::SyncFolder(folder_);
    journalLines_ = line;
    journalSealed_ = true;
    return 0;
}

bool FileCommit::AbandonSealedJournal() {
    if (!journalSealed_) return true;
    const std::string record = EncodeJournalGivenUp(nonce_, journalLines_);
    const bool marked = journal_.IsOpen() && journal_.Write(record.data(), record.size()) && (!flushToDisk_ || journal_.Sync());
    if (marked) ++journalLines_;
    return marked;
}

void FileCommit::FlushStaged() {
    if (!flushToDisk_) return;
    std::vector<std::pair<size_t, std::string>> files;
    {
        std::lock_guard lock(mutex_);
        for (size_t i = 0; i < recorded_.size(); ++i) {
            if (recorded_[i].staged && !recorded_[i].flushed) files.emplace_back(i, recorded_[i].file);
        }
    }
    // Outside the lock: the other threads stage their files meanwhile.
    for (const auto& [place, file] : files) {
        const int error = platform::SyncFile(file);
        std::lock_guard lock(mutex_);
        // Replaced meanwhile by the same target written again: that one
        // counts instead.
        if (place >= recorded_.size() || !recorded_[place].staged) continue;
        if (error == 0) {
            recorded_[place].flushed = true;
        } else if (flushError_ == 0) {
            // Kept: a second flush of the same file may well report nothing.
            flushError_ = error;
        }
    }
}

int FileCommit::FlushNewFiles(const std::vector<size_t>& places) {
    std::vector<size_t> left;
    for (const size_t place : places) {
        if (!recorded_[place].flushed) left.push_back(place);
    }
    if (left.size() >= kFlushTogether && fileSystem_.IsOpen()) {
        // One flush for every file on the run's file system; the files in
        // a folder on another one (a mounted texture folder) one by one.
        std::unordered_map<std::string, bool> held;  // by folder
        std::vector<size_t> elsewhere;
        for (const size_t place : left) {
            const std::string folder = FolderOf(recorded_[place].file);
            auto found = held.find(folder);
            if (found == held.end()) found = held.emplace(folder, fileSystem_.Holds(folder)).first;
            if (!found->second) elsewhere.push_back(place);
        }
        if (elsewhere.size() < left.size()) {
            if (const int error = fileSystem_.Flush()) return error;
        }
        left = std::move(elsewhere);
    }
    std::vector<int> errors(left.size(), 0);
    OnSeveralThreads(left.size(), [this, &left, &errors](size_t i) {
        errors[i] = platform::SyncFile(recorded_[left[i]].file);
    });
    for (size_t i = 0; i < left.size(); ++i) {
        if (errors[i] != 0) {
            failedFile_ = recorded_[left[i]].target;
            return errors[i];
        }
        recorded_[left[i]].flushed = true;
    }
    return 0;
}

CommitOutcome FileCommit::ReplaceNone(std::unique_lock<std::mutex>& lock, int error) {
    error_ = error;
    lock.unlock();
    RemoveRunFiles();
    RemoveJournal();
    phase_ = CommitPhase::kEnded;
    return CommitOutcome::kReplacedNone;
}

CommitOutcome FileCommit::Commit() {
    std::unique_lock lock(mutex_);
    // A file of the run could not be written (its writer said why), or the
    // run stopped early: the theater stays as it was.
    if (writeFailed_) return ReplaceNone(lock, 0);
    if (gaveUp_) return ReplaceNone(lock, 0);
    if (flushError_ != 0) return ReplaceNone(lock, flushError_);
    if (stagedCount_ == 0) {
        lock.unlock();
        RemoveRunFiles();
        RemoveJournal();
        phase_ = CommitPhase::kEnded;
        return CommitOutcome::kReplaced;
    }
    // The new files in the order of their records.
    std::vector<size_t> places;
    places.reserve(stagedCount_);
    for (size_t i = 0; i < recorded_.size(); ++i) {
        if (recorded_[i].staged) places.push_back(i);
    }
    // Every new file is on the disk before the commit record is written:
    // the writers left their flushes to this point, so that the disk wrote
    // them while the run went on.
    if (flushToDisk_) {
        if (const int error = FlushNewFiles(places)) return ReplaceNone(lock, error);
    }
    // The commit record is durable before the first file moves, so that an
    // interruption from here on is finished by the next run.
    std::vector<JournalCommitted> records;
    std::vector<EntryFiles> entries;
    records.reserve(places.size());
    entries.reserve(places.size());
    for (const size_t place : places) {
        const Staged& entry = recorded_[place];
        records.push_back({entry.index, entry.size, entry.hash});
        EntryFiles files;
        files.target = entry.target;
        files.staged = entry.file;
        files.previous = PreviousFileFor(entry.target, nonce_, entry.index);
        files.existed = entry.existed;
        entries.push_back(std::move(files));
    }
    if (const int error = SealJournal(records)) return ReplaceNone(lock, error);
    phase_ = CommitPhase::kMoving;
    // The old files kept beside their targets until the end.
    std::vector<std::string> previous;
    for (size_t moved = 0; moved < entries.size(); ++moved) {
        // No old file of this run's is kept yet (its nonce is new): a target
        // that is there is kept, one that is not is simply taken (or kept
        // after all, should it have appeared since it was recorded).
        const EntryFiles& entry = entries[moved];
        bool keep = entry.existed && Exists(entry.target);
        int error = keep ? platform::ReplaceKeepingOld(entry.staged, entry.target, entry.previous)
                         : platform::MoveIfAbsent(entry.staged, entry.target, flushToDisk_);
        if (!keep && error == EEXIST) {
            keep = true;
            error = platform::ReplaceKeepingOld(entry.staged, entry.target, entry.previous);
        }
        if (error == 0) {
            if (keep) previous.push_back(entry.previous);
            recorded_[places[moved]].moved = true;
            continue;
        }
        // This file cannot take its place (held open, an append-only
        // folder, ...): the ones moved so far go back, so that the run
        // replaces nothing.
        error_ = error;
        failedFile_ = entry.target;
        // Its own target is still the old file (the move failed), unless
        // it had been moved aside first, on a file system without links: a
        // second link kept to it may go, or stay where nothing can be
        // removed (it is the old file, put back by the next run at worst).
        const bool oldInPlace = Exists(entry.target);
        if (oldInPlace && Exists(entry.previous)) platform::RemoveFile(entry.previous);
        for (size_t i = oldInPlace ? moved : moved + 1; i-- > 0;) {
            bool changed = false;
            if (PutBack(entries[i], i < moved ? EntryState::kInPlace : EntryState::kWaiting, flushToDisk_, changed) !=
                0) {
                SyncFoldersOf(entries, flushToDisk_);
                return CommitOutcome::kLeftForNextRun;
            }
        }
        SyncFoldersOf(entries, flushToDisk_);
        // From here the journal says the commit was given up, so that it
        // is undone, never finished, should it outlast this run.
        const bool abandoned = AbandonSealedJournal();
        lock.unlock();
        RemoveRunFiles();
        const bool removed = RemoveJournal();
        if (!abandoned && !removed) {
            // It stays sealed: the next run will finish the change.
            journalLeftSealed_ = true;
            phase_ = CommitPhase::kMoving;
            return CommitOutcome::kLeftForNextRun;
        }
        phase_ = CommitPhase::kEnded;
        return CommitOutcome::kReplacedNone;
    }
    SyncFoldersOf(entries, flushToDisk_);
    // In place: the kept old files go, then the scratch files and the
    // journal.  Should an old file refuse to go, the journal stays, and the
    // next run removes what is left.
    std::string failed;
    if (RemoveAll(previous, failed, flushToDisk_) != 0) {
        // Not removed by the destructor: the next run finishes the ending.
        journalWritten_ = false;
        phase_ = CommitPhase::kEnded;
        return CommitOutcome::kReplaced;
    }
    lock.unlock();
    RemoveRunFiles();
    RemoveJournal();
    phase_ = CommitPhase::kEnded;
    return CommitOutcome::kReplaced;
}

}  // namespace kestrel
