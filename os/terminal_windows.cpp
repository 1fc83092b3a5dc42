#include "os/terminal.h"

#include <conio.h>
#include <windows.h>

#include <cstdio>

namespace kestrel {
namespace {

// A console, not a file or a pipe (nor the NUL device, which _isatty takes
// for a terminal): only a console has a console mode.
bool IsConsole(DWORD which) {
    DWORD mode = 0;
    const HANDLE handle = GetStdHandle(which);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

constexpr WORD kDefaultAttribute = 7;

}  // namespace

bool StandardOutputIsTerminal() { return IsConsole(STD_OUTPUT_HANDLE); }
bool StandardInputIsTerminal() { return IsConsole(STD_INPUT_HANDLE); }

int WriteToTerminal(int attribute, const std::string& text) {
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    const bool colour = attribute != kDefaultAttribute;
    // The text goes through the C library (in text mode, so line ends
    // become CR LF); it must be out before the attribute changes back.
    std::fflush(stdout);
    if (colour) SetConsoleTextAttribute(output, static_cast<WORD>(attribute & 0x0f));
    const int written = std::fputs(text.c_str(), stdout) < 0 ? -1 : static_cast<int>(text.size());
    std::fflush(stdout);
    if (colour) SetConsoleTextAttribute(output, kDefaultAttribute);
    return written;
}

void ReadOneKey() { _getch(); }

}  // namespace kestrel
