/*
 * Converts between UTF-8, UTF-16 and the ANSI code page, and folds Windows error codes into errno
 * values. Each conversion asks the API twice, first without a buffer to learn the length, then to
 * fill a string of that length. A conversion that fails gives an empty string and no other sign.
 */
#include "os/windows_text.h"

#include <windows.h>

#include <cerrno>

#include "os/read_only_file.h"

namespace kestrel {

std::wstring Widen(const std::string& utf8) {
    // The API treats a length of 0 as an error, so empty text is answered here.
    if (utf8.empty()) return {};
    // With an explicit size no terminator is counted: "Zoë" is 4 bytes in and 3 wide characters
    // out.
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(length > 0 ? length : 0), L'\0');
    if (length > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
    return wide;
}

std::string Narrow(const std::wstring& wide) {
    if (wide.empty()) return {};
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(length > 0 ? length : 0), '\0');
    if (length > 0) {
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), length, nullptr,
                            nullptr);
    }
    return utf8;
}

std::string Utf8FromAnsiCodePage(const std::string& ansi) {
    if (ansi.empty()) return {};
    const int length = MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(length > 0 ? length : 0), L'\0');
    if (length > 0) MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), wide.data(), length);
    // There is no direct conversion between two code pages, so the text goes through UTF-16.
    return Narrow(wide);
}

int ErrnoFromWindowsError(unsigned long error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_PATHNAME: return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_WRITE_PROTECT: return EACCES;
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_USER_MAPPED_FILE: return kFileInUse;
        // Only a pipe answers so, and a pipe is no file.
        case ERROR_PIPE_BUSY:
        case ERROR_BAD_PIPE: return kFileNotRegular;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS: return EEXIST;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return ENOSPC;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY: return ENOMEM;
        case ERROR_DIRECTORY: return ENOTDIR;
        case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
        // ReadOnlyFile::ReadSome answers this code itself with 0, before it would get here.
        case ERROR_HANDLE_EOF: return kFileEndedEarly;
        default: return EIO;
    }
}

}  // namespace kestrel
