// DDS textures for the viewer: the top level of a 2D texture that is either
// uncompressed (RGB or luminance with bit masks, 8 to 32 bits per pixel,
// optional alpha) or compressed as DXT1, DXT3 or DXT5.  Decoded to R, G, B, A
// bytes, rows from the top.
//
// Refused with a result code: a file shorter than its 128-byte header, a bad
// magic or header size, zero or oversized dimensions, other compressions,
// bit counts other than 8, 16, 24 and 32, data that ends too early, and
// pixels that cannot be allocated.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace kestrel::vistaro {

enum DdsResult : int {
    kDdsOk = 0,
    kDdsNotDds = 1,
    kDdsBadHeader = 2,
    kDdsUnsupportedFormat = 3,
    kDdsTruncated = 4,
    kDdsTooLarge = 5,
    kDdsOutOfMemory = 6,
};

inline constexpr uint32_t kDdsMaxSide = 16384;

struct DdsImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;  // width x height x 4
};

bool LooksLikeDds(std::span<const uint8_t> bytes);
int DecodeDdsImage(std::span<const uint8_t> bytes, DdsImage& image);

}  // namespace kestrel::vistaro
