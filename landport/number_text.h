// Numbers as landport's messages write them.
#pragma once

#include <cstdint>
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

}  // namespace kestrel::landport
