#include "os/terminal.h"

namespace kestrel {

std::string AnsiSequenceFor(int attribute) {
    attribute &= 0x0f;
    if (attribute == 7) return {};
    // Console bits are blue, green, red; ANSI numbers are red, green, blue.
    const int ansiColour = ((attribute & 4) ? 1 : 0) | ((attribute & 2) ? 2 : 0) | ((attribute & 1) ? 4 : 0);
    const int base = (attribute & 8) ? 90 : 30;
    return "\x1b[" + std::to_string(base + ansiColour) + "m";
}

}  // namespace kestrel
