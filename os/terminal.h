// The console under the tools, one implementation per platform: ANSI
// colours and a raw key read on POSIX terminals (terminal_posix.cpp), the
// console text attribute and _getch on Windows (terminal_windows.cpp).
#pragma once

#include <string>

namespace kestrel {

bool StandardOutputIsTerminal();
bool StandardInputIsTerminal();

// Writes text to standard output in the attribute (7, the default, writes
// it plain) and sets the default back.  Returns the characters written, or
// -1 when the write failed.
int WriteToTerminal(int attribute, const std::string& text);

// Waits for one key press, without echo and without waiting for Enter.
void ReadOneKey();

// The ANSI escape sequence that selects a console attribute ("" for 7, the
// default).
std::string AnsiSequenceFor(int attribute);

}  // namespace kestrel
