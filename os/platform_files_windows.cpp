#include "os/platform_files.h"

#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cwchar>
#include <map>
#include <mutex>

#include "os/read_only_file.h"
#include "os/windows_text.h"

namespace kestrel::platform {
namespace {

HANDLE AsHandle(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }
intptr_t FromHandle(HANDLE handle) { return reinterpret_cast<intptr_t>(handle); }

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Opens what path names without reading or writing it (folders too).
HANDLE OpenToLookAt(const std::wstring& path, DWORD access) {
    return CreateFileW(path.c_str(), access, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// True when another program holds the file open without sharing the right
// to delete it: then it cannot be replaced either.  Asking for that right
// is the only way to tell.
bool HeldAgainstReplacement(const std::wstring& path) {
    const HANDLE handle = OpenToLookAt(path, DELETE);
    if (handle != INVALID_HANDLE_VALUE) {
        CloseHandle(handle);
        return false;
    }
    return GetLastError() == ERROR_SHARING_VIOLATION;
}

}  // namespace

const bool kNamesAreCaseSensitive = false;
const char kPreferredSeparator = '\\';

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

PathInfo Inspect(const std::string& path) {
    PathInfo info;
    const std::wstring wide = Widen(path);
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data)) {
        const int error = ErrnoFromWindowsError(GetLastError());
        if (error == ENOENT || error == ENOTDIR || error == ENAMETOOLONG) return info;
        // A pipe (\\.\pipe\...) has no attributes, yet it is there.
        const HANDLE handle = OpenToLookAt(wide, 0);
        info.exists = handle != INVALID_HANDLE_VALUE || ErrnoFromWindowsError(GetLastError()) == kFileNotRegular;
        if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
        return info;
    }
    info.exists = true;
    info.folder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    info.readOnly = (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
    if (info.folder) return info;
    if (HeldAgainstReplacement(wide)) {
        info.inUse = true;
        info.regular = true;
        return info;
    }
    // A device (NUL, CON, COM1 in any folder) has the attributes of a file:
    // only its handle tells it from one.
    const HANDLE handle = OpenToLookAt(wide, 0);
    if (handle == INVALID_HANDLE_VALUE) {
        info.regular = (data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) == 0;
    } else {
        info.regular = GetFileType(handle) == FILE_TYPE_DISK;
        CloseHandle(handle);
    }
    return info;
}

PathInfo InspectEntry(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (GetFileAttributesExW(Widen(path).c_str(), GetFileExInfoStandard, &data) &&
        (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        PathInfo info;
        info.exists = true;
        info.link = true;
        return info;
    }
    return Inspect(path);
}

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

std::optional<std::string> CanonicalPath(const std::string& path) {
    // Opening the file or folder itself resolves links and junctions.
    const HANDLE handle = OpenToLookAt(Widen(path), 0);
    if (handle == INVALID_HANDLE_VALUE) {
        errno = ErrnoFromWindowsError(GetLastError());
        return std::nullopt;
    }
    std::wstring buffer(MAX_PATH + 1, L'\0');
    DWORD length = GetFinalPathNameByHandleW(handle, buffer.data(), static_cast<DWORD>(buffer.size()), 0);
    if (length >= buffer.size()) {
        buffer.assign(length + 1, L'\0');
        length = GetFinalPathNameByHandleW(handle, buffer.data(), static_cast<DWORD>(buffer.size()), 0);
    }
    CloseHandle(handle);
    if (length == 0 || length >= buffer.size()) return std::nullopt;
    buffer.resize(length);
    // "\\?\C:\..." for a drive, "\\?\UNC\server\..." for a share.
    if (buffer.rfind(L"\\\\?\\UNC\\", 0) == 0) {
        buffer = L"\\\\" + buffer.substr(8);
    } else if (buffer.rfind(L"\\\\?\\", 0) == 0) {
        buffer = buffer.substr(4);
    }
    return Narrow(buffer);
}

NewFile::~NewFile() { Close(); }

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

// Windows starts writing dirty pages by itself; FlushFileBuffers waits.
void NewFile::StartWriteback(int64_t, int64_t) {}

bool NewFile::Close() {
    if (handle_ == kNoHandle) return true;
    const bool closed = CloseHandle(AsHandle(handle_)) != 0;
    if (!closed) error_ = ErrnoFromWindowsError(GetLastError());
    handle_ = kNoHandle;
    return closed;
}

int MoveReplacing(const std::string& from, const std::string& to, bool durable) {
    // Write-through: the move is on the disk when the call returns, as the
    // folder flush makes it elsewhere.
    const std::wstring target = Widen(to);
    const DWORD flags = MOVEFILE_REPLACE_EXISTING | (durable ? MOVEFILE_WRITE_THROUGH : 0);
    if (MoveFileExW(Widen(from).c_str(), target.c_str(), flags)) return 0;
    const int error = ErrnoFromWindowsError(GetLastError());
    // Windows says "access denied" for a target that another program holds
    // open; the reason that helps is that it is in use.
    if (error == EACCES && HeldAgainstReplacement(target)) return kFileInUse;
    return error;
}

int MoveIfAbsent(const std::string& from, const std::string& to, bool durable) {
    if (MoveFileExW(Widen(from).c_str(), Widen(to).c_str(), durable ? MOVEFILE_WRITE_THROUGH : 0)) return 0;
    return ErrnoFromWindowsError(GetLastError());
}

int ReplaceKeepingOld(const std::string& staged, const std::string& target, const std::string& previous) {
    const std::wstring wideTarget = Widen(target);
    if (ReplaceFileW(wideTarget.c_str(), Widen(staged).c_str(), Widen(previous).c_str(),
                     REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) {
        return 0;
    }
    const DWORD code = GetLastError();
    const int error = ErrnoFromWindowsError(code);
    if ((error == EACCES || code == ERROR_UNABLE_TO_REMOVE_REPLACED) && HeldAgainstReplacement(wideTarget)) {
        return kFileInUse;
    }
    return error != 0 ? error : EIO;
}

int RemoveFile(const std::string& path) {
    return DeleteFileW(Widen(path).c_str()) ? 0 : ErrnoFromWindowsError(GetLastError());
}

// Moves are written through, so there is nothing left to flush.
bool SyncFolder(const std::string&) { return true; }

int SyncFile(const std::string& path) {
    // FlushFileBuffers needs a handle with write access.
    const HANDLE handle = CreateFileW(Widen(path).c_str(), GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return ErrnoFromWindowsError(GetLastError());
    const int error = FlushFileBuffers(handle) ? 0 : ErrnoFromWindowsError(GetLastError());
    CloseHandle(handle);
    return error;
}

// Flushing a whole volume needs an administrator's rights: files are
// flushed one by one.
FileSystemFlush::~FileSystemFlush() = default;
int FileSystemFlush::Open(const std::string&) { return ENOTSUP; }
bool FileSystemFlush::Holds(const std::string&) const { return false; }
int FileSystemFlush::Flush() { return ENOTSUP; }

bool IsOutOfSpace(int error) { return error == ENOSPC; }

uint32_t DefaultFilePermissions() { return 0; }

int ProcessId() { return static_cast<int>(GetCurrentProcessId()); }

std::string FolderIdentity(const std::string& folder) {
    const HANDLE handle = OpenToLookAt(Widen(folder), 0);
    if (handle == INVALID_HANDLE_VALUE) return {};
    BY_HANDLE_FILE_INFORMATION information{};
    const bool known = GetFileInformationByHandle(handle, &information) != 0;
    CloseHandle(handle);
    if (!known) return {};
    char text[32];
    std::snprintf(text, sizeof text, "i%08lx%08lx", static_cast<unsigned long>(information.nFileIndexHigh),
                  static_cast<unsigned long>(information.nFileIndexLow));
    return text;
}

std::optional<std::string> CurrentFolder() {
    const DWORD length = GetCurrentDirectoryW(0, nullptr);
    if (length == 0) return std::nullopt;
    std::wstring folder(length, L'\0');
    const DWORD written = GetCurrentDirectoryW(length, folder.data());
    if (written == 0 || written >= length) return std::nullopt;
    folder.resize(written);
    return Narrow(folder);
}

namespace {

// A mutex is recursive for the thread that owns it, so a second lock of the
// same folder from this process would be granted; the process remembers the
// folders it holds (by their mutex's handle and name) and refuses them.
std::mutex gHeldFoldersMutex;
std::map<intptr_t, uint64_t> gHeldFolders;

}  // namespace

FolderLock::~FolderLock() {
    if (handle_ == -1) return;
    {
        const std::lock_guard<std::mutex> guard(gHeldFoldersMutex);
        gHeldFolders.erase(handle_);
    }
    ReleaseMutex(AsHandle(handle_));
    CloseHandle(AsHandle(handle_));
}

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
    CharLowerBuffW(key.data(), static_cast<DWORD>(key.size()));
    uint64_t hash = 14695981039346656037ull;
    for (const wchar_t c : key) hash = (hash ^ static_cast<uint64_t>(c)) * 1099511628211ull;
    wchar_t name[64];
    swprintf(name, 64, L"Local\\kestrel-terrain-%016llx", static_cast<unsigned long long>(hash));
    const std::lock_guard<std::mutex> guard(gHeldFoldersMutex);
    for (const auto& [held, heldHash] : gHeldFolders) {
        if (heldHash == hash) return EWOULDBLOCK;
    }
    const HANDLE mutex = CreateMutexW(nullptr, FALSE, name);
    if (mutex == nullptr) return ErrnoFromWindowsError(GetLastError());
    const DWORD waited = WaitForSingleObject(mutex, 0);
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
        CloseHandle(mutex);
        return EWOULDBLOCK;
    }
    handle_ = FromHandle(mutex);
    gHeldFolders.emplace(handle_, hash);
    return 0;
}

}  // namespace kestrel::platform
