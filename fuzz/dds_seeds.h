// Small DDS files for the seed corpora of the targets that read DDS: one of
// each kind of pixel data the reader decodes (DXT1, DXT3 and DXT5 blocks,
// 32-bit RGBA masks, 8-bit luminance).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "formats/byte_order.h"
#include "fuzz/fuzz_support.h"

namespace kestrel::fuzz {

struct DdsSeedFormat {
    uint32_t flags = 0;  // of the pixel format
    uint32_t fourCC = 0;
    uint32_t bitCount = 0;
    uint32_t red = 0, green = 0, blue = 0, alpha = 0;  // masks
};

// A whole one-level DDS file: the 128-byte header for height x width pixels
// of the format, then the pixel bytes as given.
inline std::vector<uint8_t> DdsSeed(uint32_t height, uint32_t width, const DdsSeedFormat& format,
                                    std::initializer_list<uint8_t> pixels) {
    std::vector<uint8_t> file{'D', 'D', 'S', ' '};
    // Size, flags (caps, height, width, pixel format), height, width, pitch,
    // depth, one mip level, and the eleven reserved words.
    for (const uint32_t word : {124u, 0x1007u, height, width, 0u, 0u, 1u}) AppendLE32(file, word);
    for (int k = 0; k < 11; ++k) AppendLE32(file, 0);
    for (const uint32_t word : {32u, format.flags, format.fourCC, format.bitCount, format.red, format.green,
                                format.blue, format.alpha})
        AppendLE32(file, word);
    // Caps: a texture; caps 2 to 4 and the last reserved word empty.
    for (const uint32_t word : {0x1000u, 0u, 0u, 0u, 0u}) AppendLE32(file, word);
    file.insert(file.end(), pixels);
    return file;
}

// 4 x 4 DXT1: one block of two colours.
inline std::vector<uint8_t> DdsSeedDxt1() {
    return DdsSeed(4, 4, {.flags = 4, .fourCC = 0x31545844}, {0xe0, 0x07, 0x1f, 0x00, 0x1b, 0x6c, 0xb1, 0xe4});
}

inline void AddDdsSeeds(Seeds& seeds) {
    seeds.Add("dxt1", DdsSeedDxt1());
    seeds.Add("dxt3", DdsSeed(4, 4, {.flags = 4, .fourCC = 0x33545844},
                              {0x10, 0x32, 0x54, 0x76, 0x98, 0xba, 0xdc, 0xfe, 0x00, 0xf8, 0xe0, 0x07, 0x1b, 0x6c,
                               0xb1, 0xe4}));
    seeds.Add("dxt5", DdsSeed(4, 4, {.flags = 4, .fourCC = 0x35545844},
                              {0xf0, 0x10, 0x88, 0x46, 0x24, 0x92, 0x49, 0x24, 0x1f, 0x00, 0x00, 0xf8, 0xe4, 0xb1,
                               0x6c, 0x1b}));
    // 2 x 2 32-bit RGBA.
    seeds.Add("rgba32", DdsSeed(2, 2,
                                {.flags = 0x41, .bitCount = 32, .red = 0xFF0000, .green = 0xFF00, .blue = 0xFF,
                                 .alpha = 0xFF000000},
                                {0x01, 0x02, 0x03, 0x04, 0x10, 0x20, 0x30, 0x40, 0xff, 0x00, 0x80, 0x7f, 0x00,
                                 0x00, 0x00, 0x00}));
    // 3 x 1 8-bit luminance.
    seeds.Add("luminance8", DdsSeed(1, 3, {.flags = 0x20000, .bitCount = 8, .red = 0xFF}, {0x00, 0x80, 0xff}));
}

}  // namespace kestrel::fuzz
