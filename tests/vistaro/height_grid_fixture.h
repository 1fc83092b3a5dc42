// Height-grid files built in memory for the viewer's tests.
#pragma once

#include <bit>
#include <cstdint>
#include <vector>

namespace kestrel::vistaro::testing {

inline void AppendLittleEndian32(std::vector<uint8_t>& bytes, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<uint8_t>(value >> shift));
}

// Count, spacing and samples exactly as given, so that tests can make the
// count and the samples disagree.
inline std::vector<uint8_t> HeightGridBytes(int32_t sampleCount, float postSpacing,
                                            const std::vector<int16_t>& samples) {
    std::vector<uint8_t> bytes;
    AppendLittleEndian32(bytes, static_cast<uint32_t>(sampleCount));
    AppendLittleEndian32(bytes, std::bit_cast<uint32_t>(postSpacing));
    for (int16_t sample : samples) {
        const auto value = static_cast<uint16_t>(sample);
        bytes.push_back(static_cast<uint8_t>(value));
        bytes.push_back(static_cast<uint8_t>(value >> 8));
    }
    return bytes;
}

// A full n x n grid whose samples come from height(i, j).
template <class Height>
std::vector<int16_t> GridSamples(int32_t n, Height height) {
    std::vector<int16_t> samples;
    for (int32_t j = 0; j < n; ++j) {
        for (int32_t i = 0; i < n; ++i) samples.push_back(static_cast<int16_t>(height(i, j)));
    }
    return samples;
}

}  // namespace kestrel::vistaro::testing
