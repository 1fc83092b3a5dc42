// Numbers as landport's messages write them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace kestrel::landport {

// "-1,234,567".
inline std::string Grouped(int64_t value) {
    const std::string digits = std::to_string(value);
    const size_t first = value < 0 ? 1 : 0;
    std::string text = digits.substr(0, first);
    for (size_t i = first; i < digits.size(); ++i) {
        if (i > first && (digits.size() - i) % 3 == 0) text += ',';
        text += digits[i];
    }
    return text;
}

// "249.9344745": at most ten significant digits, for coordinates and
// spacings.
inline std::string Number(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.10g", value);
    return text;
}

// "1.016": decimals digits after the point.
inline std::string Fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

}  // namespace kestrel::landport
