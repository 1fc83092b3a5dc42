/*
 * Carries out the program's file, folder and locking operations through the wide-character Win32
 * API. Paths go in through Widen and come back through Narrow, and Windows error codes are
 * translated to errno values before they are handed on. A NewFile keeps one handle and its last
 * error: Create must succeed before Write or Sync, and Close may be repeated. A FolderLock owns a
 * named mutex from a successful Lock until it is destroyed.
 */
#include "core/platform_files.h"

#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cwchar>

#include "core/file_commit.h"
#include "formats/windows_text.h"

namespace kestrel::platform {
namespace {

HANDLE AsHandle(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }
intptr_t FromHandle(HANDLE handle) { return reinterpret_cast<intptr_t>(handle); }

}  // namespace

const bool kNamesAreCaseSensitive = false;
const char kPreferredSeparator = '\\';

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

PathInfo Inspect(const std::string& path) {
    PathInfo info;
    WIN32_FILE_ATTRIBUTE_DATA data{};
    // Any failure, not only a missing file, returns the default PathInfo.
    if (!GetFileAttributesExW(Widen(path).c_str(), GetFileExInfoStandard, &data)) return info;
    info.exists = true;
    info.folder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    info.regular = !info.folder && (data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) == 0;
    info.readOnly = (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
    return info;
}

// Gives bare names without the folder, in the order the system lists them. A folder that cannot be
// searched gives an empty list. An empty folder name means the current one, searched as ".\*".
std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    const std::wstring pattern = Widen((folder.empty() ? std::string(".") : folder) + "\\*");
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        const std::string name = Narrow(found.cFileName);
        if (name != "." && name != "..") names.push_back(name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

// Access 0 is enough to ask for the path without reading any data, and the backup-semantics flag
// is what allows a folder to be opened at all.
std::optional<std::string> CanonicalPath(const std::string& path) {
    // Opening the file or folder itself resolves links and junctions.
    const HANDLE handle = CreateFileW(Widen(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        errno = ErrnoFromWindowsError(GetLastError());
        return std::nullopt;
    }
    std::wstring buffer(MAX_PATH + 1, L'\0');
    DWORD length = GetFinalPathNameByHandleW(handle, buffer.data(), static_cast<DWORD>(buffer.size()), 0);
    // When the path fits, the call returns its length without the terminator; when it does not, it
    // returns the size needed. A result as large as the buffer therefore means a second try with
    // more room.
    if (length >= buffer.size()) {
        buffer.assign(length + 1, L'\0');
        length = GetFinalPathNameByHandleW(handle, buffer.data(), static_cast<DWORD>(buffer.size()), 0);
    }
    CloseHandle(handle);
    // Zero means the call failed; a length still too large means the path grew between the two
    // calls.
    if (length == 0 || length >= buffer.size()) return std::nullopt;
    buffer.resize(length);
    // "\\?\C:\..." for a drive, "\\?\UNC\server\..." for a share.
    if (buffer.rfind(L"\\\\?\\UNC\\", 0) == 0) {
        // Drops the eight characters of the prefix and restores the two leading backslashes:
        // "\\?\UNC\server\share" becomes "\\server\share".
        buffer = L"\\\\" + buffer.substr(8);
    } else if (buffer.rfind(L"\\\\?\\", 0) == 0) {
        buffer = buffer.substr(4);
    }
    return Narrow(buffer);
}

NewFile::~NewFile() { Close(); }

// Closes any earlier file first, so one object can be used again. CREATE_NEW fails if the name is
// taken, so an existing file is never overwritten. The permissions argument has no effect here.
bool NewFile::Create(const std::string& path, uint32_t) {
    Close();
    // Others may read it and move it (the commit does), but not write it.
    const HANDLE handle = CreateFileW(Widen(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error_ = ErrnoFromWindowsError(GetLastError());
        return false;
    }
    handle_ = FromHandle(handle);
    error_ = 0;
    return true;
}

bool NewFile::Write(const char* data, size_t size) {
    while (size > 0) {
        // WriteFile takes a 32-bit count, so large buffers go out in pieces of at most 1 GiB: 2.5
        // GiB takes pieces of 1, 1 and 0.5. After a failure the earlier pieces may already be in
        // the file.
        const DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!WriteFile(AsHandle(handle_), data, chunk, &written, nullptr)) {
            error_ = ErrnoFromWindowsError(GetLastError());
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

bool NewFile::Sync() {
    if (FlushFileBuffers(AsHandle(handle_))) return true;
    error_ = ErrnoFromWindowsError(GetLastError());
    return false;
}

bool NewFile::Close() {
    if (handle_ == kNoHandle) return true;
    const bool closed = CloseHandle(AsHandle(handle_)) != 0;
    if (!closed) error_ = ErrnoFromWindowsError(GetLastError());
    // Forgotten even if closing failed, so that the destructor does not close the same handle
    // value again.
    handle_ = kNoHandle;
    return closed;
}

// Returns 0 or an errno value. Without the copy-allowed flag, a move to another volume fails
// instead of turning into a copy.
int MoveReplacing(const std::string& from, const std::string& to) {
    // Write-through: the move is on the disk when the call returns, as the
    // folder flush makes it elsewhere.
    if (MoveFileExW(Widen(from).c_str(), Widen(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return 0;
    }
    return ErrnoFromWindowsError(GetLastError());
}

int RemoveFile(const std::string& path) {
    return DeleteFileW(Widen(path).c_str()) ? 0 : ErrnoFromWindowsError(GetLastError());
}

// Moves are written through, so there is nothing left to flush.
bool SyncFolder(const std::string&) { return true; }

bool IsOutOfSpace(int error) { return error == ENOSPC; }

// Create ignores its permissions argument, so there is no meaningful value to give.
uint32_t DefaultFilePermissions() { return 0; }

int ProcessId() { return static_cast<int>(GetCurrentProcessId()); }

std::optional<std::string> CurrentFolder() {
    const DWORD length = GetCurrentDirectoryW(0, nullptr);
    if (length == 0) return std::nullopt;
    std::wstring folder(length, L'\0');
    const DWORD written = GetCurrentDirectoryW(length, folder.data());
    // The first call counted the terminator and this one does not, so success is always below
    // length. A longer folder set in between gives no result.
    if (written == 0 || written >= length) return std::nullopt;
    folder.resize(written);
    return Narrow(folder);
}

// A Win32 mutex can only be released by the thread that owns it, so the lock must be destroyed on
// the thread that called Lock.
FolderLock::~FolderLock() {
    if (handle_ == -1) return;
    ReleaseMutex(AsHandle(handle_));
    CloseHandle(AsHandle(handle_));
}

// Never waits: returns 0 once the lock is held, EWOULDBLOCK if another owner has it, or another
// errno value.
int FolderLock::Lock(const std::string& folder) {
    const std::wstring wide = Widen(folder);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return ErrnoFromWindowsError(GetLastError());
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return ENOTDIR;
    // A named mutex per folder rather than a file in it, so that a
    // read-only folder can be locked too; the system lets go of it when the
    // process ends, however it ends.
    const std::optional<std::string> canonical = CanonicalPath(folder);
    std::wstring key = Widen(canonical.value_or(folder));
    // Names differing only in case mean the same folder here, so they must give the same key.
    CharLowerBuffW(key.data(), static_cast<DWORD>(key.size()));
    uint64_t hash = 14695981039346656037ull;
    // An FNV-1a style hash over whole characters turns a path of any length into 16 hex digits.
    // The path itself would not do, since a mutex name may not contain backslashes after its
    // namespace prefix.
    for (const wchar_t c : key) hash = (hash ^ static_cast<uint64_t>(c)) * 1099511628211ull;
    wchar_t name[64];
    swprintf(name, 64, L"Local\\kestrel-terrain-%016llx", static_cast<unsigned long long>(hash));
    const HANDLE mutex = CreateMutexW(nullptr, FALSE, name);
    if (mutex == nullptr) return ErrnoFromWindowsError(GetLastError());
    const DWORD waited = WaitForSingleObject(mutex, 0);
    // An abandoned mutex counts as taken: its last owner ended without releasing it, and the wait
    // has passed ownership to this thread.
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
        CloseHandle(mutex);
        return EWOULDBLOCK;
    }
    handle_ = FromHandle(mutex);
    return 0;
}

}  // namespace kestrel::platform
