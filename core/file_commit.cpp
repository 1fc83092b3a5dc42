#include "core/file_commit.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>

#include "core/file_system.h"
#include "core/platform_files.h"
#include "formats/read_only_file.h"

namespace kestrel {
namespace {

// A journal is a few lines a file; anything far larger is not one of ours.
constexpr int64_t kLargestJournal = int64_t{16} << 20;

std::mutex g_activeMutex;
FileCommit* g_active = nullptr;

// Moves the entries' new files over their targets; an entry whose new file
// is gone was moved before.  Stops at the first failure.
bool MoveAll(const std::vector<JournalEntry>& entries, int& error, bool& movedAny) {
    std::set<std::string> folders;
    for (const JournalEntry& entry : entries) {
        if (!IsPartialFileOf(entry.temporary, entry.target)) continue;
        const int moved = platform::MoveReplacing(entry.temporary, entry.target);
        if (moved == 0) {
            movedAny = true;
            folders.insert(FolderOf(entry.target));
        } else if (moved != ENOENT) {
            error = moved;
            return false;
        }
    }
    for (const std::string& folder : folders) platform::SyncFolder(folder);
    return true;
}

// Removes the stray new files of interrupted writes in folder.
void RemovePartialFiles(const std::string& folder) {
    for (const std::string& name : platform::FolderEntries(folder)) {
        const size_t marker = name.find(kPartialMarker);
        if (name.size() < 2 || name[0] != '.' || marker == std::string::npos || marker < 2) continue;
        const std::string path = JoinPath(folder, name);
        if (IsPartialFileOf(path, JoinPath(folder, name.substr(1, marker - 1)))) platform::RemoveFile(path);
    }
}

}  // namespace

bool FlushingEnabled() {
    const char* value = std::getenv("KESTREL_NO_FLUSH");
    return value == nullptr || *value == '\0' || std::strcmp(value, "0") == 0;
}

Recovery RecoverCommit(const std::string& journalPath) {
    std::vector<uint8_t> bytes;
    int error = 0;
    if (!ReadWholeFile(journalPath, bytes, kLargestJournal, &error)) {
        return error == ENOENT ? Recovery::kNone : Recovery::kFailed;
    }
    CommitJournal journal;
    if (!ParseCommitJournal(bytes, journal)) return Recovery::kFailed;

    Recovery result = Recovery::kRolledBack;
    if (journal.complete) {
        bool movedAny = false;
        if (!MoveAll(journal.committed, error, movedAny)) return Recovery::kFailed;
        result = Recovery::kRolledForward;
    }
    // Whatever was written but not committed goes.
    std::set<std::string> folders;
    for (const JournalEntry& entry : journal.written) {
        if (IsPartialFileOf(entry.temporary, entry.target) && platform::RemoveFile(entry.temporary) == 0) {
            folders.insert(FolderOf(entry.temporary));
        }
    }
    for (const std::string& folder : folders) platform::SyncFolder(folder);
    if (const int removed = platform::RemoveFile(journalPath); removed != 0 && removed != ENOENT) {
        return Recovery::kFailed;
    }
    platform::SyncFolder(FolderOf(journalPath));
    return result;
}

FileCommit::~FileCommit() {
    RollBackStaged();
    RemoveJournal();
    Release();
}

FileCommit* FileCommit::Active() {
    std::lock_guard lock(g_activeMutex);
    return g_active;
}

bool FileCommit::Begin(const std::string& journalFolder) {
    folder_ = journalFolder.empty() ? std::string(".") : journalFolder;
    journalPath_ = JoinPath(folder_, kJournalName);
    if (const int error = folderLock_.Lock(folder_)) {
        error_ = error;
        return false;
    }
    recovered_ = RecoverCommit(journalPath_);
    if (recovered_ != Recovery::kFailed) RemovePartialFiles(folder_);
    std::lock_guard lock(g_activeMutex);
    g_active = this;
    return true;
}

void FileCommit::Release() {
    {
        std::lock_guard lock(g_activeMutex);
        if (g_active == this) g_active = nullptr;
    }
}

size_t FileCommit::StagedCount() const {
    std::lock_guard lock(mutex_);
    return staged_.size();
}

bool FileCommit::AppendToJournal(const std::string& text) {
    if (!journal_.IsOpen()) {
        const std::string header = EncodeJournalHeader();
        if (!journal_.Create(journalPath_, platform::DefaultFilePermissions()) ||
            !journal_.Write(header.data(), header.size())) {
            return false;
        }
    }
    return journal_.Write(text.data(), text.size());
}

bool FileCommit::RecordNewFile(const JournalEntry& entry) {
    std::lock_guard lock(mutex_);
    if (AppendToJournal(EncodeJournalWritten(entry))) return true;
    error_ = journal_.Error();
    return false;
}

void FileCommit::Stage(const JournalEntry& entry) {
    std::lock_guard lock(mutex_);
    staged_.push_back(entry);
}

void FileCommit::WriteFailed(int error) {
    std::lock_guard lock(mutex_);
    if (platform::IsOutOfSpace(error) && spaceError_ == 0) spaceError_ = error;
}

void FileCommit::RollBackStaged() {
    std::lock_guard lock(mutex_);
    for (const JournalEntry& entry : staged_) platform::RemoveFile(entry.temporary);
    staged_.clear();
    flushed_.clear();
}

void FileCommit::RemoveJournal() {
    journal_.Close();
    if (!journalPath_.empty() && platform::RemoveFile(journalPath_) == 0) platform::SyncFolder(folder_);
}

void FileCommit::FlushStaged() {
    if (!FlushingEnabled()) return;
    std::vector<std::string> files;
    {
        std::lock_guard lock(mutex_);
        for (const JournalEntry& entry : staged_) {
            if (std::find(flushed_.begin(), flushed_.end(), entry.temporary) == flushed_.end()) {
                files.push_back(entry.temporary);
            }
        }
    }
    // Outside the lock: the other threads stage their files meanwhile.
    for (const std::string& file : files) {
        const int error = platform::SyncFile(file);
        std::lock_guard lock(mutex_);
        if (error == 0) {
            flushed_.push_back(file);
        } else if (flushError_ == 0) {
            // Kept: a second flush of the same file may well report nothing.
            flushError_ = error;
        }
    }
}

bool FileCommit::Commit() {
    {
        std::lock_guard lock(g_activeMutex);
        if (g_active == this) g_active = nullptr;
    }
    std::unique_lock lock(mutex_);
    // Ends the commit having replaced nothing.
    const auto replaceNone = [&](int error) {
        error_ = error;
        lock.unlock();
        RollBackStaged();
        RemoveJournal();
        return false;
    };
    // The new files do not all fit beside the old ones: replace none.
    if (spaceError_ != 0) return replaceNone(spaceError_);
    if (staged_.empty()) {
        lock.unlock();
        RemoveJournal();
        return true;
    }
    // Every new file is on the disk before the commit record is written:
    // the writers left their flushes to this point, so that the disk wrote
    // them while the run went on.  A file that cannot be flushed replaces
    // nothing, and neither do the others.
    if (flushError_ != 0) return replaceNone(flushError_);
    if (FlushingEnabled()) {
        for (const JournalEntry& entry : staged_) {
            if (std::find(flushed_.begin(), flushed_.end(), entry.temporary) != flushed_.end()) continue;
            if (const int error = platform::SyncFile(entry.temporary); error != 0) return replaceNone(error);
        }
    }
    // The commit record is durable before the first file moves, so that an
    // interruption from here on is finished by the next run.
    const bool recorded = AppendToJournal(EncodeJournalCommit(staged_)) &&
                          (!FlushingEnabled() || journal_.Sync()) && (platform::SyncFolder(folder_), true);
    if (!recorded) return replaceNone(journal_.Error());
    int error = 0;
    if (!MoveAll(staged_, error, movedAny_)) {
        // Left for the next run to finish from the journal.
        error_ = error;
        staged_.clear();
        flushed_.clear();
        journal_.Close();
        journalPath_.clear();
        return false;
    }
    staged_.clear();
    flushed_.clear();
    lock.unlock();
    RemoveJournal();
    return true;
}

}  // namespace kestrel
