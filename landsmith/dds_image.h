// DDS textures: reading the top mip level of the first face into 32-bit
// pixels.
//
// Accepts: a 128-byte header ("DDS " magic, header size 124, height and width
// flags, pixel-format size 32, texture caps), then DXT1, DXT3 or DXT5 blocks,
// or uncompressed 16, 24 or 32-bit RGB(A) pixels described by contiguous
// channel masks (rows at the header's pitch when it gives one).
// Refuses: every other format ("DX10" headers, luminance, palettes, 8-bit),
// edges of 0 or above kMaxDdsEdge, and data that ends before the top level.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kestrel::landsmith {

inline constexpr size_t kDdsHeaderSize = 124;
inline constexpr size_t kDdsMagicSize = 4;
inline constexpr uint32_t kDdsMaxEdge = 16384;

enum class DdsResult {
    kOk = 0,
    kInvalid,            // fails the header's validity test (also: too short for a header)
    kUnsupportedFormat,  // a valid header whose pixel format is not decoded
    kBadSize,            // an edge of 0 or beyond kDdsMaxEdge
    kTruncated,          // the top level's data run past the end of the file
    kNoMemory,
};

// Pixels of one image, row after row from the top row, each pixel blue,
// green, red, alpha.
struct PixelImage {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels;
};

// The header validity test alone, on the first bytes of a file.
bool IsValidDdsHeader(std::span<const uint8_t> bytes);

// Decodes the top mip level of the first face.  On any result but kOk the
// image is left empty.  The pixels are allocated only once the data are known
// to hold the whole top level, so a short file never costs what its header
// announces.
DdsResult DecodeDds(std::span<const uint8_t> bytes, PixelImage& image);

// Reads the whole file and decodes it; a file that cannot be read, or that
// is not a regular file (a folder, a pipe, a device), is kInvalid, and
// nothing is read from it.  The second form reads into fileBytes, so that a
// caller going through many textures reuses one buffer.
DdsResult ReadDdsFile(const std::string& path, PixelImage& image);
DdsResult ReadDdsFile(const std::string& path, PixelImage& image, std::vector<uint8_t>& fileBytes);

}  // namespace kestrel::landsmith
