#include "console/console.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <termios.h>
#include <unistd.h>

namespace kestrel {
namespace {

ConsoleCapture* g_capture = nullptr;

bool UseAnsiColours() {
    static const bool enabled = isatty(STDOUT_FILENO) && std::getenv("NO_COLOR") == nullptr;
    return enabled;
}

std::string FormatV(const char* format, va_list args) {
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length <= 0) return {};
    std::string text(static_cast<size_t>(length), '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, args);
    return text;
}

}  // namespace

int AttributeFor(ReportRole role) {
    switch (role) {
        case ReportRole::kPlain: return kAttrDefault;
        case ReportRole::kReading: return kAttrReading;
        case ReportRole::kDone: return kAttrDone;
        case ReportRole::kSetting: return kAttrSetting;
        case ReportRole::kError: return kAttrError;
        case ReportRole::kProgress: return kAttrProgress;
        case ReportRole::kWarning: return kAttrWarning;
        case ReportRole::kHeading: return kAttrHeading;
    }
    return kAttrDefault;
}

void ConsoleReporter::Progress(int percent) { PrintColored(kAttrProgress, "%3d%%\r", percent); }

void ConsoleReporter::Message(ReportRole role, const std::string& text) {
    PrintColored(AttributeFor(role), "%s", text.c_str());
}

ConsoleCapture::ConsoleCapture() : previous_(g_capture) { g_capture = this; }
ConsoleCapture::~ConsoleCapture() { g_capture = previous_; }

void ConsoleCapture::Append(int attribute, std::string text) {
    records_.push_back({attribute, std::move(text)});
}

std::string ConsoleCapture::Text() const {
    std::string all;
    for (const auto& record : records_) all += record.text;
    return all;
}

bool ConsoleCapture::Contains(int attribute, const std::string& text) const {
    for (const auto& record : records_) {
        if (record.attribute == attribute && record.text == text) return true;
    }
    return false;
}

std::string AnsiSequenceFor(int attribute) {
    attribute &= 0x0f;
    if (attribute == kAttrDefault) return {};
    // Console bits are blue, green, red; ANSI numbers are red, green, blue.
    const int ansiColour = ((attribute & 4) ? 1 : 0) | ((attribute & 2) ? 2 : 0) | ((attribute & 1) ? 4 : 0);
    const int base = (attribute & 8) ? 90 : 30;
    return "\x1b[" + std::to_string(base + ansiColour) + "m";
}

int PrintColored(int attribute, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = FormatV(format, args);
    va_end(args);

    if (g_capture != nullptr) {
        const int length = static_cast<int>(text.size());
        g_capture->Append(attribute, std::move(text));
        return length;
    }
    const std::string colour = UseAnsiColours() ? AnsiSequenceFor(attribute) : std::string();
    if (!colour.empty()) std::fputs(colour.c_str(), stdout);
    const int written = std::fputs(text.c_str(), stdout) < 0 ? -1 : static_cast<int>(text.size());
    if (!colour.empty()) std::fputs("\x1b[0m", stdout);
    std::fflush(stdout);
    return written;
}

void WaitForKey() {
    if (g_capture != nullptr || !isatty(STDIN_FILENO)) return;
    termios saved{};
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

void PauseForKey(int promptAttribute) {
    PrintColored(promptAttribute, "Press any key to exit...\n");
    WaitForKey();
}

}  // namespace kestrel
