// Files replaced only once they are completely written: a new file beside
// its target, moved over it on Commit, or handed to the run's commit to
// replace its target together with the run's other files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "core/content_hash.h"
#include "core/run_context.h"
#include "os/platform_files.h"

namespace kestrel {

// What a run's commit (file_commit.h) does for the files written through it;
// ReplacingFileWriter hands its files over through this.
class FileStaging {
public:
    // Whether target (an absolute path, links resolved) lies where the
    // commit's journal can name it.
    virtual bool Covers(const std::string& target) const = 0;
    // Records a new file for target before it is created; the name to
    // create it under goes to staged.  False (Error() set) when the journal
    // cannot be written.
    virtual bool RecordNewFile(const std::string& target, bool targetExists, std::string& staged) = 0;
    // The new file staged is complete: size bytes with the given hash.
    virtual void Stage(const std::string& staged, uint64_t size, uint64_t hash) = 0;
    // Writing one of the run's files failed: the commit will replace nothing.
    virtual void WriteFailed(int error) = 0;
    // Records a scratch file of the run before it is created, to be removed
    // when the run ends and by any later recovery.
    virtual bool RecordScratchFile(const std::string& path) = 0;
    // Flushes the files staged so far, so that the commit finds them on the
    // disk already (a thread whose work is done can wait for the disk while
    // others go on).
    virtual void FlushStaged() = 0;
    virtual int Error() const = 0;

protected:
    ~FileStaging() = default;
};

// Writes a file beside its target and moves it into place only when Commit
// succeeds, so that a failed or interrupted write never leaves a half-written
// file where a good one stood.  The data is flushed to disk before it
// replaces anything (unless the run says not to).  When the run has a commit
// whose folders hold the target, the complete file is handed to it instead,
// to replace its target together with the run's other files, and a failure
// makes the commit replace nothing.  A symbolic link's target is replaced (the link stays); a file
// without write permission is not replaced.  Destroying an uncommitted
// writer removes the partial file.
class ReplacingFileWriter {
public:
    ReplacingFileWriter() = default;
    ~ReplacingFileWriter();
    ReplacingFileWriter(const ReplacingFileWriter&) = delete;
    ReplacingFileWriter& operator=(const ReplacingFileWriter&) = delete;

    // Creates the temporary file for target (resolved without regard to
    // case), for the run's commit if it has one.  False when it cannot be
    // created or target may not be replaced (Error() says why).
    bool Open(const std::string& target, const RunContext& run);
    // Buffered append; false once any write has failed.
    bool Write(std::span<const uint8_t> bytes);
    // Completes the new file: flushes it to disk (within an active
    // FileCommit, the commit does that for all its files at once) and
    // closes it.  False on any failure (the partial file is then removed).
    // Lets a caller make sure that several files are complete before any of
    // them replaces its target.
    bool Finish();
    // Finishes if need be, then renames over the target (or hands the file to the
    // active FileCommit).  False on any failure, in which case the target is
    // untouched.
    bool Commit();
    // Removes the partial file (also done by the destructor).
    void Abandon();

    bool IsOpen() const { return file_.IsOpen(); }
    const std::string& Target() const { return target_; }
    // The errno value of the first failure, 0 when none.
    int Error() const { return error_; }

private:
    bool Flush();
    bool WriteToFile(const char* data, size_t size);
    // Records a failed write and why.
    void Fail(int error);

    platform::NewFile file_;
    FileStaging* commit_ = nullptr;  // the run's commit this file belongs to
    ContentHash hash_;              // of the bytes written, for the commit's journal
    bool failed_ = false;
    bool finished_ = false;
    bool syncLeft_ = false;  // finished unflushed: the commit flushes it
    bool flushing_ = false;  // the file will be flushed before it replaces its target
    int64_t written_ = 0;
    int64_t writebackFrom_ = 0;  // the bytes before it are on their way to the disk
    int error_ = 0;
    std::string target_;
    std::string temporary_;
    std::string buffer_;
};

}  // namespace kestrel
