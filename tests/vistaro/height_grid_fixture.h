// Height-grid files built in memory for the viewer's tests.
#pragma once

#include <bit>
#include <cstdint>
#include <vector>

#include "formats/byte_order.h"

namespace kestrel::vistaro::testing {

// Count, spacing and samples exactly as given, so that tests can make the
// count and the samples disagree.
inline std::vector<uint8_t> HeightGridBytes(int32_t sampleCount, float postSpacing,
                                            const std::vector<int16_t>& samples) {
    std::vector<uint8_t> bytes;
    AppendLE32(bytes, static_cast<uint32_t>(sampleCount));
    AppendLE32(bytes, std::bit_cast<uint32_t>(postSpacing));
    for (int16_t sample : samples) AppendLE16(bytes, static_cast<uint16_t>(sample));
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
