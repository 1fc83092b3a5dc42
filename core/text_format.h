// printf-style formatting into a std::string, for the reports and prints
// whose texts are written as printf formats.
#pragma once

#include <cstdarg>
#include <string>

namespace kestrel {

// The text format makes with args (consumed, as by vsnprintf); "" when it
// makes none or the format is bad.
std::string FormatV(const char* format, va_list args);

}  // namespace kestrel
