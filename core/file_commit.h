// One commit for all the files a run rewrites, so that a theater is always
// either wholly as it was before a run or wholly as the run left it, even
// when the run is killed or the machine loses power.
//
// While a FileCommit is active, every ReplacingFileWriter writes its new
// file completely beside the target, and instead of moving it into place
// hands it to the commit.  Commit() then flushes all of them, records them in
// a journal (flushed), moves them into place, flushes the folders and removes
// the journal.  A run that finds a journal left behind first rolls it
// forward (the commit record was complete: the moves are finished) or back
// (it was not: the new files are removed), so that nothing is left behind.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "core/commit_journal.h"
#include "core/platform_files.h"

namespace kestrel {

// What Begin found of an earlier, interrupted run.
enum class Recovery {
    kNone,           // no journal: the last run ended properly
    kRolledForward,  // its commit was complete and has now been finished
    kRolledBack,     // it stopped before committing; its new files are gone
    kFailed,         // the journal could not be acted on
};

class FileCommit {
public:
    FileCommit() = default;
    // Without Commit, every staged file is removed and nothing replaced.
    ~FileCommit();
    FileCommit(const FileCommit&) = delete;
    FileCommit& operator=(const FileCommit&) = delete;

    // Takes the folder for this run (another run working there makes it
    // fail with EWOULDBLOCK), finishes or undoes what an interrupted run
    // left there, and makes this the active commit.  False with Error() set
    // when the folder cannot be taken.
    bool Begin(const std::string& journalFolder);
    Recovery Recovered() const { return recovered_; }

    // Moves every staged file into place together.  False when they could
    // not all be moved: Error() tells why and MovedAny() whether the next
    // run has to finish the move (it will, from the journal).  When a new
    // file could not be written for lack of disk space, nothing is moved.
    bool Commit();
    // Flushes the files staged so far and not yet flushed, so that Commit
    // finds them on the disk already (a thread whose work is done can wait
    // for the disk while others go on).  A file that cannot be flushed
    // makes Commit replace nothing, as if Commit had found it so.
    void FlushStaged();
    int Error() const { return error_; }
    bool MovedAny() const { return movedAny_; }
    size_t StagedCount() const;

    // The commit that ReplacingFileWriter hands its files to, if any.
    static FileCommit* Active();

    // Called by ReplacingFileWriter: before a new file is created, once it
    // is complete and flushed, and when writing it failed with error.
    bool RecordNewFile(const JournalEntry& entry);
    void Stage(const JournalEntry& entry);
    void WriteFailed(int error);

private:
    void RollBackStaged();
    bool AppendToJournal(const std::string& text);
    void RemoveJournal();
    void Release();

    std::string folder_;
    std::string journalPath_;
    platform::FolderLock folderLock_;  // held for the run
    platform::NewFile journal_;
    std::vector<JournalEntry> staged_;
    std::vector<std::string> flushed_;  // staged files already on the disk
    int flushError_ = 0;                // why FlushStaged could not flush one
    Recovery recovered_ = Recovery::kNone;
    int error_ = 0;
    int spaceError_ = 0;    // ENOSPC or EDQUOT seen while writing
    bool movedAny_ = false;
    mutable std::mutex mutex_;
};

// Finishes or undoes the commit recorded in the journal at journalPath and
// removes the journal.  Used by Begin; exposed for tests.
Recovery RecoverCommit(const std::string& journalPath);

// False when KESTREL_NO_FLUSH is set (to anything but "" or "0"): scratch
// work then skips the flushes that make a commit survive a power cut.
bool FlushingEnabled();

}  // namespace kestrel
