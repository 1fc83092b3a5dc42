// The file-system services the terrain core builds on, one implementation
// per platform (platform_files_posix.cpp, platform_files_windows.cpp), so
// that the rest of the core is the same everywhere.  Paths are UTF-8.
// Failures are reported as errno values (the Windows implementation maps
// its own codes onto them) or the kFile reasons of os/read_only_file.h.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kestrel::platform {

// True where the file system tells "a" from "A", so that the simulator's
// file names must be looked up without regard to case by the core itself.
extern const bool kNamesAreCaseSensitive;
// The separator paths are formed with.
extern const char kPreferredSeparator;

bool IsSeparator(char c);

struct PathInfo {
    bool exists = false;
    bool folder = false;
    bool regular = false;   // a plain file: not a folder, pipe or device
    bool readOnly = false;  // the owner took away write permission
    bool inUse = false;     // another program holds it open against replacement (Windows)
    bool link = false;      // InspectEntry only: a symbolic link, not followed
    uint32_t permissions = 0;  // POSIX mode bits; 0 where there are none
};
// What path names, following links.
PathInfo Inspect(const std::string& path);
// What the entry at path is itself: a symbolic link (or another reparse
// point) only says so (exists and link, nothing else); anything else is
// told as Inspect tells it.
PathInfo InspectEntry(const std::string& path);

// The names in folder ("" for the current folder), "." and ".." left out;
// empty when it cannot be read.
std::vector<std::string> FolderEntries(const std::string& folder);

// The absolute path of an existing file or folder, links resolved.
std::optional<std::string> CanonicalPath(const std::string& path);

// A new file opened for writing, created only if it does not exist yet.
class NewFile {
public:
    NewFile() = default;
    ~NewFile();
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    // permissions: the POSIX mode bits to give it (ignored elsewhere).
    bool Create(const std::string& path, uint32_t permissions);
    bool Write(const char* data, size_t size);
    // Flushes its data to the disk.
    bool Sync();
    // Lets the disk start on the data written so far (or on the length
    // bytes from offset) without waiting for it, so that a later flush
    // (Sync, SyncFile) finds less to do.  A hint only: nothing is reported.
    void StartWriteback(int64_t offset = 0, int64_t length = 0);
    bool Close();
    bool IsOpen() const { return handle_ != kNoHandle; }
    int Error() const { return error_; }

private:
    static constexpr intptr_t kNoHandle = -1;
    intptr_t handle_ = kNoHandle;
    int error_ = 0;
};

// Moves from over to, replacing a file there, in one step; 0 or the reason.
// durable: the move is to reach the disk (Windows writes it through; POSIX
// callers flush the folder afterwards).
int MoveReplacing(const std::string& from, const std::string& to, bool durable);
// Moves from to to when nothing is at to; EEXIST (and nothing moved) when
// something is.  durable as for MoveReplacing.
int MoveIfAbsent(const std::string& from, const std::string& to, bool durable);
// Puts the new file staged in the place of target, keeping the old target
// as previous (which must not exist); 0 or the reason.  Stopped half-way,
// it leaves previous holding the old file and staged the new one (target
// the old one or nothing), never less.
int ReplaceKeepingOld(const std::string& staged, const std::string& target, const std::string& previous);
// 0, or the reason (ENOENT when there was nothing to remove).
int RemoveFile(const std::string& path);
// Makes the folder's entries durable after files were moved into it.
bool SyncFolder(const std::string& folder);
// Flushes the data of the closed file at path to the disk; 0 or the reason.
int SyncFile(const std::string& path);

// The file system a folder lies on, held from Open on, so that Flush makes
// everything written to it since then durable in one step, however many
// files that is, and reports a write to it that failed meanwhile (Linux:
// syncfs).  Where the system has no such step Open fails (ENOTSUP), and
// files are flushed one by one (SyncFile).
class FileSystemFlush {
public:
    FileSystemFlush() = default;
    ~FileSystemFlush();
    FileSystemFlush(const FileSystemFlush&) = delete;
    FileSystemFlush& operator=(const FileSystemFlush&) = delete;

    // 0, or the reason the folder's file system cannot be held.
    int Open(const std::string& folder);
    bool IsOpen() const { return handle_ != -1; }
    // True when the existing file or folder at path lies on that file system.
    bool Holds(const std::string& path) const;
    // 0 once every write to the file system is on the disk, or the reason
    // one made since Open failed.
    int Flush();

private:
    intptr_t handle_ = -1;
    uint64_t device_ = 0;
};

// True for the reasons that mean the disk (or the user's quota) is full.
bool IsOutOfSpace(int error);

// The permissions a new file gets by default (POSIX: 0666 less the umask).
uint32_t DefaultFilePermissions();

int ProcessId();

// A text that tells this folder from others on the machine and stays when
// the folder is renamed or moved within its disk ("" when unknown).
std::string FolderIdentity(const std::string& folder);

// The current working folder; nothing when it cannot be found.
std::optional<std::string> CurrentFolder();

// One run at a time per folder: held from Lock until destruction.
class FolderLock {
public:
    FolderLock() = default;
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // 0, EWOULDBLOCK when another process holds the folder, or the reason
    // it cannot be opened.
    int Lock(const std::string& folder);

private:
    intptr_t handle_ = -1;
};

}  // namespace kestrel::platform
