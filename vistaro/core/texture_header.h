// The first look at a texture file, before any decoder sees it: which of the
// formats the viewer reads it is, how large its image claims to be, and
// whether the file is long enough to hold that image.
//
// The formats are DDS, BMP, PNG and JPEG, told by their signatures, and TGA,
// which has none and is taken only for a file whose name ends in ".tga" (any
// case) and which carries no other signature.  Anything else is refused.
//
// Every image must be at least 1 x 1 and within the limits below.  Images
// stored uncompressed (BMP, TGA, DDS) must fit in the file.  Compressed ones
// may be small, so the file is held only to what the compression can
// achieve at best: an RLE TGA packet of one header byte and one pixel stands
// for at most 128 pixels, and deflate in a PNG shrinks at most 1032 times.
// RLE BMP (whose escape codes skip any number of pixels) and JPEG are held
// to the limits alone.  The DDS reader checks its own data length.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kestrel::vistaro {

enum TextureHeaderResult : int {
    kTextureHeaderOk = 0,
    kTextureUnknownFormat = 1,  // none of the formats above
    kTextureBadHeader = 2,      // header cut short, empty image, fields no decoder takes
    kTextureTooLarge = 3,       // a side or the pixel count beyond the limits
    kTextureTruncated = 4,      // shorter than its image needs
};

enum class TextureFormat { kUnknown, kDds, kBmp, kPng, kJpeg, kTga };

// Largest side and pixel count of a texture: 16384 x 4096 or 8192 x 8192,
// at most 256 MB as R, G, B, A bytes.
inline constexpr int64_t kMaxTextureSide = 16384;
inline constexpr int64_t kMaxTexturePixels = int64_t{8192} * 8192;
// Largest texture file read at all: room for the largest uncompressed image.
inline constexpr int64_t kMaxTextureFileBytes = int64_t{512} << 20;

// Tighter limits for tests and fuzzing; looser ones than the defaults are
// not taken.
struct TextureLimits {
    int64_t maxSide = kMaxTextureSide;
    int64_t maxPixels = kMaxTexturePixels;
};

struct TextureHeader {
    TextureFormat format = TextureFormat::kUnknown;
    int32_t width = 0;
    int32_t height = 0;
};

// extension: what follows the last dot of the file name, without the dot.
// On success header holds the format and the claimed size; on failure it is
// left as it was.
int ReadTextureHeader(std::span<const uint8_t> bytes, std::string_view extension, TextureHeader& header,
                      const TextureLimits& limits = {});

const char* TextureFormatName(TextureFormat format);
// Why a texture was refused, in a few words, for logs.
std::string DescribeTextureHeaderResult(int result);

}  // namespace kestrel::vistaro
