// The seed corpus of the viewer's texture targets: a small file of every
// format a texture may come in (BMP, colour-mapped and RLE true-colour TGA,
// PNG, JPEG, DDS), so that the fuzzer starts inside each decoder.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "formats/byte_order.h"
#include "fuzz/dds_seeds.h"
#include "fuzz/fuzz_support.h"

namespace kestrel::fuzz {

// The bytes spelt by pairs of hexadecimal digits.
inline std::vector<uint8_t> FromHex(std::string_view digits) {
    const auto value = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
    std::vector<uint8_t> bytes;
    for (size_t k = 0; k + 1 < digits.size(); k += 2)
        bytes.push_back(static_cast<uint8_t>(value(digits[k]) << 4 | value(digits[k + 1])));
    return bytes;
}

inline std::vector<uint8_t> Concatenated(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> bytes;
    for (const std::vector<uint8_t>& part : parts) bytes.insert(bytes.end(), part.begin(), part.end());
    return bytes;
}

inline void AddTextureSeeds(Seeds& seeds) {
    // 2 x 2 24-bit BMP, bottom-up: file header, BITMAPINFOHEADER, two padded rows.
    std::vector<uint8_t> bmp{'B', 'M'};
    for (const uint32_t word : {70u, 0u, 54u, 40u, 2u, 2u}) AppendLE32(bmp, word);
    AppendLE16(bmp, 1);   // planes
    AppendLE16(bmp, 24);  // bits per pixel
    for (const uint32_t word : {0u, 16u, 2835u, 2835u, 0u, 0u}) AppendLE32(bmp, word);
    bmp.insert(bmp.end(), {0x32, 0x64, 0xc8, 0x32, 0x64, 0xc8, 0x00, 0x00, 0xff, 0xff, 0xff, 0x00, 0x00, 0x00, 0x00,
                           0x00});
    seeds.Add("bmp", bmp);
    // 2 x 2 colour-mapped TGA with a two-entry 24-bit map.
    seeds.Add("tga_mapped", Concatenated({{0x00, 0x01, 0x01, 0x00, 0x00, 0x02, 0x00, 0x18, 0x00, 0x00, 0x00, 0x00,
                                           0x02, 0x00, 0x02, 0x00, 0x08, 0x00},
                                          {0x32, 0x64, 0xc8, 0xff, 0x00, 0x00, 0x00, 0x01, 0x01, 0x00}}));
    // 3 x 2 RLE true-colour TGA, top-down: a run of three, then three raw pixels.
    seeds.Add("tga_rle", Concatenated({{0x00, 0x00, 0x0a, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03,
                                        0x00, 0x02, 0x00, 0x18, 0x20},
                                       {0x82, 0x32, 0x64, 0xc8, 0x02, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,
                                        0x09}}));
    // 2 x 2 one-bit palette PNG.
    seeds.Add("png", FromHex("89504e470d0a1a0a0000000d494844520000000200000002010300000048789f6700000003504c54"
                             "45c86432f18005010000000c4944415408d7636060600000000400012734270a0000000049454e44"
                             "ae426082"));
    // 8 x 8 grey baseline JPEG.
    seeds.Add("jpeg", FromHex("ffd8ffe000104a46494600010100000100010000ffdb004300100b0c0e0c0a100e0d0e1211101318"
                              "281a181616183123251d283a333d3c3933383740485c4e404457453738506d51575f626768673e4d"
                              "71797064785c656763ffc0000b080008000801011100ffc400140001000000000000000000000000"
                              "00000001ffc40014100100000000000000000000000000000000ffda0008010100003f001fffd9"));
    seeds.Add("dds", DdsSeedDxt1());
}

}  // namespace kestrel::fuzz
