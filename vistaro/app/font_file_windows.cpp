/*
 * Finds a font file by building its expected name and testing whether it exists, without asking
 * Windows which faces are installed. The fonts folder is tried first, then the program's own
 * folder with a fixed DejaVu Sans file name. Paths stay in wide characters until the one that
 * exists is narrowed for the caller.
 */
#include "vistaro/app/font_file.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <cwctype>
#include <string>

#include "os/windows_text.h"

namespace kestrel::vistaro {

namespace {

std::wstring FontsFolder() {
    std::wstring folder;
    PWSTR known = nullptr;
    if (SHGetKnownFolderPath(FOLDERID_Fonts, 0, nullptr, &known) == S_OK) folder = known;
    // The shell's string has to be freed whether or not the call succeeded; folder already holds a
    // copy, and freeing null does nothing.
    CoTaskMemFree(known);
    if (folder.empty()) {
        wchar_t windows[MAX_PATH];
        const UINT length = GetWindowsDirectoryW(windows, MAX_PATH);
        // When the buffer is too short the call returns the size it needs, so a length of MAX_PATH
        // or more means there is no usable path.
        if (length == 0 || length >= MAX_PATH) return {};
        folder = std::wstring(windows, length) + L"\\Fonts";
    }
    return folder;
}

// The folder of the running .exe, where the build puts DejaVuSans.ttf.
std::wstring ProgramFolder() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        // A truncated path reports the full buffer size, so only a smaller length is complete;
        // otherwise the buffer doubles, from 260 to 520 and so on.
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    const size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

// Windows names the files of the faces the viewer asks for after the face,
// in lower case and without blanks (verdana.ttf, tahoma.ttf).
std::wstring FaceFileName(const std::string& face) {
    std::wstring name;
    for (const wchar_t c : Widen(face))
        if (c != L' ') name += static_cast<wchar_t>(std::towlower(c));
    return name + L".ttf";
}

bool IsFile(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

std::string FindFontFile(const std::string& face) {
    if (const std::wstring fonts = FontsFolder(); !fonts.empty()) {
        const std::wstring path = fonts + L"\\" + FaceFileName(face);
        if (IsFile(path)) return Narrow(path);
    }
    if (const std::wstring folder = ProgramFolder(); !folder.empty()) {
        const std::wstring path = folder + L"\\DejaVuSans.ttf";
        if (IsFile(path)) return Narrow(path);
    }
    return {};
}

}  // namespace kestrel::vistaro
