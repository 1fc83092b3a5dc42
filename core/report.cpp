/*
 * Sends messages and progress to one global reporter, which each ReportTo installs and later
 * replaces with the one it found, so they must end in reverse order of creation.
 */
#include "core/report.h"

#include <cstdarg>
#include <cstdio>

namespace kestrel {
namespace {

Reporter* g_reporter = nullptr;

}  // namespace

ReportTo::ReportTo(Reporter& reporter) : previous_(g_reporter) { g_reporter = &reporter; }
ReportTo::~ReportTo() { g_reporter = previous_; }

void ReportProgress(int percent) {
    if (g_reporter != nullptr) g_reporter->Progress(percent);
}

void Report(ReportRole role, const char* format, ...) {
    if (g_reporter == nullptr) return;
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    // Measures on a copy, because formatting uses up a va_list and the text is formatted a second
    // time below.
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, args);
    va_end(args);
    g_reporter->Message(role, text);
}

}  // namespace kestrel
