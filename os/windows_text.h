// For the Windows implementations of the platform files only: UTF-8 paths
// and texts to and from the wide strings of the Windows API, and Windows
// error codes as the errno values the rest of the code reports.
#pragma once

#include <string>

namespace kestrel {

std::wstring Widen(const std::string& utf8);
std::string Narrow(const std::wstring& wide);
// A text of the "A" functions (the ANSI code page) as UTF-8.
std::string Utf8FromAnsiCodePage(const std::string& ansi);

// ERROR_DISK_FULL becomes ENOSPC, ERROR_ACCESS_DENIED EACCES, and so on;
// a file that another program holds open becomes kFileInUse.
int ErrnoFromWindowsError(unsigned long error);

}  // namespace kestrel
