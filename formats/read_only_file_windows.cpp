/*
 * Does the same work on Windows handles: Open admits disk files only and records handle and size,
 * ReadAt fills a buffer from a given offset, and Close resets both. Windows error codes are turned
 * into errno values or the reader's own codes, so callers see one set of errors.
 */
#include "formats/read_only_file.h"

#include <windows.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "formats/windows_text.h"

namespace kestrel {
namespace {

HANDLE AsHandle(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

}  // namespace

bool ReadOnlyFile::Open(const std::string& path) {
    Close();
    const std::wstring wide = Widen(path);
    // CreateFileW, called without backup semantics, refuses a folder with a plain access error, so
    // folders are recognised first. If the attributes cannot be had, CreateFileW goes on to supply
    // the reason.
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

void ReadOnlyFile::Close() {
    if (handle_ != kNoHandle) CloseHandle(AsHandle(handle_));
    handle_ = kNoHandle;
    size_ = -1;
}

bool ReadOnlyFile::ReadAt(uint64_t offset, std::span<uint8_t> bytes) {
    if (handle_ == kNoHandle) {
        error_ = EBADF;
        return false;
    }
    size_t done = 0;
    while (done < bytes.size()) {
        const uint64_t at = offset + done;
        // The handle is synchronous, so ReadFile still waits, but takes its start from here.
        // Offset 0x100000010 splits into Offset 0x10 and OffsetHigh 1.
        OVERLAPPED where{};
        where.Offset = static_cast<DWORD>(at);
        where.OffsetHigh = static_cast<DWORD>(at >> 32);
        const size_t left = bytes.size() - done;
        // ReadFile counts in 32 bits, so large reads go in pieces of at most 1 GiB: 2.5 GiB takes
        // at least three turns.
        const DWORD chunk = left > 0x40000000 ? 0x40000000 : static_cast<DWORD>(left);
        DWORD got = 0;
        if (!ReadFile(AsHandle(handle_), bytes.data() + done, chunk, &got, &where)) {
            const DWORD error = GetLastError();
            // With an OVERLAPPED given, a read starting at the end of the file fails with this
            // code instead of succeeding with 0 bytes.
            error_ = error == ERROR_HANDLE_EOF ? kFileEndedEarly : ErrnoFromWindowsError(error);
            return false;
        }
        if (got == 0) {
            error_ = kFileEndedEarly;
            return false;
        }
        done += got;
    }
    error_ = 0;
    return true;
}

std::string SystemErrorText(int error) {
    // The returned string is a copy, since a later strerror call may overwrite the text.
    const char* text = std::strerror(error);
    return text != nullptr ? text : "error " + std::to_string(error);
}

}  // namespace kestrel
