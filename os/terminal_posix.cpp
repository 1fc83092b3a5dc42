/*
 * Colours text by wrapping it in escape sequences, and reads a key by taking the terminal out of
 * line mode for a single read.
 */
#include "os/terminal.h"

#include <termios.h>
#include <unistd.h>

#include <cstdio>

namespace kestrel {

bool StandardOutputIsTerminal() { return isatty(STDOUT_FILENO) != 0; }
bool StandardInputIsTerminal() { return isatty(STDIN_FILENO) != 0; }

int WriteToTerminal(int attribute, const std::string& text) {
    const std::string colour = AnsiSequenceFor(attribute);
    if (!colour.empty()) std::fputs(colour.c_str(), stdout);
    // The count covers the text alone, not the escape sequences around it.
    const int written = std::fputs(text.c_str(), stdout) < 0 ? -1 : static_cast<int>(text.size());
    if (!colour.empty()) std::fputs("\x1b[0m", stdout);
    std::fflush(stdout);
    return written;
}

void ReadOneKey() {
    termios saved{};
    // Fails when standard input is no terminal, so the call then returns without waiting.
    if (tcgetattr(STDIN_FILENO, &saved) != 0) return;
    termios raw = saved;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) return;
    char key = 0;
    [[maybe_unused]] const ssize_t got = read(STDIN_FILENO, &key, 1);
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
}

}  // namespace kestrel
