#include "os/read_only_file.h"

#include <windows.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "os/windows_text.h"

namespace kestrel {
namespace {

HANDLE AsHandle(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

}  // namespace

bool ReadOnlyFile::Open(const std::string& path) {
    Close();
    const std::wstring wide = Widen(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        error_ = EISDIR;
        return false;
    }
    // Shared for reading and writing, so that a file the simulator holds
    // open can still be read.
    const HANDLE handle = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error_ = ErrnoFromWindowsError(GetLastError());
        return false;
    }
    // Devices (NUL, CON, COM1) and pipes are never read.
    LARGE_INTEGER size{};
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileSizeEx(handle, &size)) {
        error_ = kFileNotRegular;
        CloseHandle(handle);
        return false;
    }
    handle_ = reinterpret_cast<intptr_t>(handle);
    size_ = static_cast<int64_t>(size.QuadPart);
    error_ = 0;
    return true;
}

FileKind KindOfFile(const std::string& path) {
    const std::wstring wide = Widen(path);
    WIN32_FILE_ATTRIBUTE_DATA data{};
    const bool hasAttributes = GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data) != 0;
    if (hasAttributes && (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return FileKind::kFolder;
    // A device (NUL, CON, COM1 in any folder) has the attributes of a file
    // and a pipe (\\.\pipe\...) none: only a handle tells them apart.  A
    // handle without access reads nothing and waits for nothing.
    const HANDLE handle = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        // Every instance of the pipe is taken: it is there all the same.
        if (GetLastError() == ERROR_PIPE_BUSY) return FileKind::kNamedPipe;
        return hasAttributes ? FileKind::kRegular : FileKind::kMissing;
    }
    const DWORD type = GetFileType(handle);
    CloseHandle(handle);
    switch (type) {
        case FILE_TYPE_DISK: return FileKind::kRegular;
        case FILE_TYPE_CHAR: return FileKind::kDevice;
        case FILE_TYPE_PIPE: return FileKind::kNamedPipe;
        default: return FileKind::kOther;
    }
}

void ReadOnlyFile::Close() {
    if (handle_ != kNoHandle) CloseHandle(AsHandle(handle_));
    handle_ = kNoHandle;
    size_ = -1;
}

int64_t ReadOnlyFile::ReadSome(uint64_t offset, uint8_t* data, size_t size, int& error) const {
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(offset);
    where.OffsetHigh = static_cast<DWORD>(offset >> 32);
    const DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    DWORD got = 0;
    if (ReadFile(AsHandle(handle_), data, chunk, &got, &where)) return got;
    const DWORD failure = GetLastError();
    if (failure == ERROR_HANDLE_EOF) return 0;
    error = ErrnoFromWindowsError(failure);
    return -1;
}

std::string SystemErrorText(int error) {
    const char* text = std::strerror(error);
    return text != nullptr ? text : "error " + std::to_string(error);
}

}  // namespace kestrel
