// One commit for all the files a run rewrites, so that a theater is always
// either wholly as it was before a run or wholly as the run left it, even
// when the run is killed, the machine loses power, a file cannot be written,
// or the run that finds the pieces fails in turn.
//
// The protocol.  A run takes its folder (one run at a time per folder) and
// goes through these states; the journal (commit_journal.h) says which one
// it is in, and every state can be brought back to wholly old or wholly new
// by a later run:
//
//   1. Writing.  Before a new file is created, a "w" record names its target
//      (and a scratch file an "s" record).  Each new file is written in full
//      beside its target as ".NAME.partial-NONCE-INDEX" while a hash of its
//      bytes is kept.  Targets are untouched.
//      Recovery: remove the new and scratch files (every new file of the
//      run's nonce, recorded or not): wholly old.  A kept old file of the
//      run's nonce beside its folder shows that the journal was not the
//      one the moves began with: refused.
//   2. Committed.  Every new file is on the disk (flushed one by one, or,
//      for a run of many files, by one flush of the file system that holds
//      them, where the system has one); then the journal is sealed: written
//      whole with its commit record ("c", one "m" with size and hash per
//      file, "e") and a header that counts its lines, flushed, and moved
//      over the journal in one step.  From here on the run's result is
//      decided: new.  A folder in which files cannot be moved (append-only)
//      thus fails here, before anything moved.
//   3. Moving.  For each file in turn, the old target is kept as
//      ".NAME.previous-NONCE-INDEX" (a second link to it where the file
//      system has them, else moved aside; on Windows ReplaceFileW does both
//      steps) and the new file takes its place.  The folders are flushed.
//      Recovery: each file is either still waiting (its new file is there
//      with the recorded size and hash), or in place (the target has them);
//      the moves still waiting are made: wholly new.  When a new file is
//      missing or damaged (neither there nor in place), every old file is
//      put back from its kept copy instead: wholly old.
//   4. Ending.  The kept old files and the scratch files are removed, then
//      the journal.  Recovery: as in 3; every file is in place.
//
// A run that cannot write one of its files (read-only, held open, no memory,
// no space) never reaches 2: it replaces nothing.  A move that fails in 3
// puts every old file back at once and records in the sealed journal that
// the run gave its commit up ("x"), so that a journal that cannot be removed
// is never finished by a later run; if putting back fails too, the journal
// stays for the next run to finish.  A journal that is empty, or holds only
// the start of its header, was written before any file: it is removed.  A journal that is damaged, names a file outside its
// folder, belongs to another folder, or does not match the files it names
// is acted on in no way: it is kept with everything it names, and the run
// refuses to go on.  A recovery that cannot finish (a file held open) keeps
// the journal and everything it names, and the next run tries again.
//
// A run hands its FileCommit to its writers in the RunContext (as the
// run's FileStaging): every ReplacingFileWriter whose target lies in the
// commit's folder (or a folder beside it) writes through it; files elsewhere
// (exported copies) replace their targets on their own.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/commit_journal.h"
#include "core/file_system.h"
#include "os/platform_files.h"

namespace kestrel {

// What Begin found of an earlier, interrupted run.
enum class Recovery {
    kNone,           // no journal: the last run ended properly
    kEmptyJournal,   // its journal was stopped before its first line, before any file: it was removed
    kRolledForward,  // its commit was complete and has now been finished
    kRolledBack,     // it stopped before committing (or gave its commit up); its new files are gone
    kPutBack,        // its commit could not be finished (file is missing or damaged): the old files are back
    kRefused,        // the journal cannot be trusted (why): nothing was done
    kUnfinished,     // the recovery failed on file with error: the journal stays for the next run
};

struct RecoveryResult {
    Recovery outcome = Recovery::kNone;
    std::string file;   // the file concerned, for kPutBack and kUnfinished
    int error = 0;      // the reason, for kUnfinished
    std::string why;    // for kRefused: "is damaged (line 3)", ...
    bool undoing = false;  // kUnfinished: the old files were being put back
    // kUnfinished: the files moved before it stopped (put in place, or the
    // old ones put back), as the journal names them.
    std::vector<std::string> moved;
};

// How Commit ended.
enum class CommitOutcome {
    kReplaced,     // every new file is in place (or there was none)
    kReplacedNone, // nothing was replaced: a file could not be written, or the moves were undone
    kLeftForNextRun,  // some files moved and could not be put back, or the journal could not be given up:
                      // the next run finishes or undoes
};

// The moment of a run's commit, for a report when the run is stopped.
enum class CommitPhase : int {
    kWriting,  // nothing replaced yet
    kMoving,   // decided: the next run finishes what is left
    kEnded,
};

class FileCommit : public FileStaging {
public:
    FileCommit() = default;
    // Without Commit, every new and scratch file is removed and nothing
    // replaced.
    ~FileCommit();
    FileCommit(const FileCommit&) = delete;
    FileCommit& operator=(const FileCommit&) = delete;

    // Takes the folder for this run (another run working there makes it
    // fail with EWOULDBLOCK) and finishes or undoes what an interrupted run
    // left there.  False with Error() set when the folder cannot be taken.
    // When the earlier run's journal is refused or its recovery cannot
    // finish, Begin returns true and the run must not go on (Usable() is
    // false).  flushToDisk: the journal and the moves reach the disk before
    // the run goes on (a power cut loses nothing).
    bool Begin(const std::string& journalFolder, bool flushToDisk = true);
    const RecoveryResult& Recovered() const { return recovered_; }
    bool Usable() const;
    // The journal's path, as the user should read it.
    const std::string& JournalPath() const { return journalPath_; }

    // Moves every new file into place together, or none of them.
    CommitOutcome Commit();
    // Flushes the files staged so far and not yet flushed, so that Commit
    // finds them on the disk already (a thread whose work is done can wait
    // for the disk while others go on).  A file that cannot be flushed
    // makes Commit replace nothing.
    void FlushStaged() override;
    // The run cannot write all the files it meant to (it stopped early, a
    // level could not be worked on): Commit will replace nothing.
    void GiveUp();
    // Why Commit replaced nothing or stopped half-way: an errno value or a
    // kFile reason; 0 when the run gave up or a write failed (those were
    // reported where they happened).  The file concerned, when there is one.
    int Error() const override { return error_; }
    const std::string& FailedFile() const { return failedFile_; }
    // kLeftForNextRun: every file was put back, but the sealed journal could
    // neither be removed nor marked as given up.
    bool JournalLeftSealed() const { return journalLeftSealed_; }
    bool OutOfSpace() const;
    // True once any file was staged or failed: the run tried to change
    // something.
    bool TriedAnything() const;
    size_t StagedCount() const;
    CommitPhase Phase() const { return phase_.load(); }

    // FileStaging, for ReplacingFileWriter and the scratch files of a run
    // (a scratch file outside the commit's folders is not recorded: true all
    // the same).
    bool Covers(const std::string& target) const override;
    bool RecordNewFile(const std::string& target, bool targetExists, std::string& staged) override;
    void Stage(const std::string& staged, uint64_t size, uint64_t hash) override;
    void WriteFailed(int error) override;
    bool RecordScratchFile(const std::string& path) override;

private:
    // A new file of the run, from its "w" record on.
    struct Staged {
        uint32_t index = 0;
        bool existed = false;
        bool staged = false;   // complete and to replace its target
        bool flushed = false;  // on the disk already
        bool moved = false;    // in place (or moved and put back): no new file left under its own name
        std::string target;    // absolute
        std::string file;      // the new file
        uint64_t size = 0;
        uint64_t hash = 0;
    };

    bool AppendToJournal(const std::string& text);
    // Writes the journal anew with its commit record and moves it over the
    // old one; 0 or the reason.
    int SealJournal(const std::vector<JournalCommitted>& records);
    // After the moves were undone: the sealed journal must never be
    // finished.  False when it stays and could not be marked so.
    bool AbandonSealedJournal();
    std::string RelativePath(const std::string& target) const;
    CommitOutcome ReplaceNone(std::unique_lock<std::mutex>& lock, int error);
    // Flushes the new files at these places of recorded_ that are not on
    // the disk yet; 0, or the reason (the target concerned in failedFile_).
    int FlushNewFiles(const std::vector<size_t>& places);
    void RemoveRunFiles();
    // False when the journal this run wrote is still there.
    bool RemoveJournal();

    std::string folder_;       // absolute, links resolved
    std::string journalPath_;
    platform::FolderLock folderLock_;  // held for the run
    platform::NewFile journal_;
    platform::FileSystemFlush fileSystem_;  // the folder's, where it can be flushed at once
    bool journalWritten_ = false;     // this run created the journal
    bool journalSealed_ = false;
    bool journalLeftSealed_ = false;
    bool flushToDisk_ = true;
    bool usable_ = false;
    uint64_t nonce_ = 0;
    std::string folderIdentity_;
    int journalLines_ = 0;
    uint32_t lastIndex_ = 0;
    std::vector<Staged> recorded_;       // every new file recorded, staged or not; index i + 1 at i
    std::unordered_map<std::string, size_t> recordedByFile_;   // a new file's place in recorded_
    std::unordered_map<std::string, size_t> stagedByTarget_;   // the staged new file of a target
    size_t stagedCount_ = 0;
    std::vector<std::string> scratch_;   // absolute
    int flushError_ = 0;                // why FlushStaged could not flush one
    int writeError_ = 0;                // the first failed write of the run
    bool writeFailed_ = false;
    bool gaveUp_ = false;
    RecoveryResult recovered_;
    int error_ = 0;
    std::string failedFile_;
    std::atomic<CommitPhase> phase_{CommitPhase::kWriting};
    mutable std::mutex mutex_;
};

// Finishes or undoes the commit recorded in the journal of folder (absolute,
// links resolved) and removes the journal.  Used by Begin; exposed for tests.
RecoveryResult RecoverCommit(const std::string& folder, bool flushToDisk = true);

// True when folder holds a journal the next run will act on (finish, undo
// or refuse): not for none, nor for one stopped before its first line that
// the next run removes.
bool JournalWaits(const std::string& folder);

}  // namespace kestrel
