// The first look at a texture file: its format from the signature (TGA from
// the name), its claimed size against the limits, and the file's length
// against what that size needs, before any decoder allocates the pixels.

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "vistaro/core/texture_header.h"

namespace kestrel::vistaro {
namespace {

// Stores the low 16 bits, low byte first: 256 becomes 00 01, and higher bits of value are dropped
// without notice. The vector is not grown, so at + 1 must already lie inside it.
void Put16(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    bytes[at] = static_cast<uint8_t>(value);
    bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}
// Low byte first, the order BMP and DDS headers use: 54 becomes 36 00 00 00. The caller sizes the
// vector beforehand, since the index is not checked.
void Put32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    for (int k = 0; k < 4; ++k) bytes[at + k] = static_cast<uint8_t>(value >> (8 * k));
}
// High byte first, as PNG stores its numbers: the first shift is 24, so 13 becomes 00 00 00 0D.
void PutBig32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    for (int k = 0; k < 4; ++k) bytes[at + k] = static_cast<uint8_t>(value >> (24 - 8 * k));
}

// A TGA of the given type, pixel bits and size, with a 256-entry 24-bit
// colour map when mapped, padded with zeros to fileBytes.
std::vector<uint8_t> Tga(int type, int bits, uint32_t width, uint32_t height, size_t fileBytes) {
    // Types 1 and 9 are the colour-mapped images, plain and run-length encoded. Their map sits
    // between the header and the pixels.
    const bool mapped = type == 1 || type == 9;
    std::vector<uint8_t> bytes(18, 0);
    bytes[1] = mapped ? 1 : 0;
    bytes[2] = static_cast<uint8_t>(type);
    if (mapped) {
        // 256 entries of 24 bits take 768 bytes. The final resize supplies them as zeros, provided
        // fileBytes reaches that far.
        Put16(bytes, 5, 256);
        bytes[7] = 24;
    }
    Put16(bytes, 12, width);
    Put16(bytes, 14, height);
    bytes[16] = static_cast<uint8_t>(bits);
    // This cuts as well as pads: a fileBytes of 17 leaves the 18-byte header one byte short, which
    // the "TGA, no header" case relies on.
    bytes.resize(fileBytes, 0);
    return bytes;
}
// Where the pixels of a mapped TGA begin: 18 + 768 = 786. Adding the pixel bytes gives the
// shortest whole file.
constexpr size_t kTgaMapEnd = 18 + 256 * 3;

// A BMP with a 40-byte information header and pixels at offset 54.
std::vector<uint8_t> Bmp(int32_t width, int32_t height, int bits, uint32_t compression, size_t fileBytes) {
    std::vector<uint8_t> bytes(54, 0);
    bytes[0] = 'B';
    bytes[1] = 'M';
    Put32(bytes, 2, static_cast<uint32_t>(fileBytes));
    Put32(bytes, 10, 54);
    Put32(bytes, 14, 40);
    Put32(bytes, 18, static_cast<uint32_t>(width));
    // The cast keeps the two's complement bits, so a height of -2 is stored as FE FF FF FF and
    // INT_MIN as 00 00 00 80.
    Put32(bytes, 22, static_cast<uint32_t>(height));
    Put16(bytes, 26, 1);
    Put16(bytes, 28, static_cast<uint32_t>(bits));
    Put32(bytes, 30, compression);
    bytes.resize(fileBytes, 0);
    return bytes;
}

// A BMP with the 12-byte OS/2 information header (16-bit sizes) and pixels
// at offset 26.
std::vector<uint8_t> Os2Bmp(uint16_t width, uint16_t height, int bits, size_t fileBytes) {
    std::vector<uint8_t> bytes(26, 0);
    bytes[0] = 'B';
    bytes[1] = 'M';
    Put32(bytes, 2, static_cast<uint32_t>(fileBytes));
    Put32(bytes, 10, 26);
    Put32(bytes, 14, 12);
    Put16(bytes, 18, width);
    Put16(bytes, 20, height);
    Put16(bytes, 22, 1);
    Put16(bytes, 24, static_cast<uint32_t>(bits));
    bytes.resize(fileBytes, 0);
    return bytes;
}

// The signature and the IHDR chunk of a PNG, padded to fileBytes.
std::vector<uint8_t> Png(uint32_t width, uint32_t height, int depth, int colourType, size_t fileBytes) {
    std::vector<uint8_t> bytes = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    // 8 signature bytes, 4 of length, 4 of chunk name, 13 of data and 4 of checksum make 33. The
    // checksum stays zero, so the passing cases need a header reader that does not verify it.
    bytes.resize(33, 0);
    PutBig32(bytes, 8, 13);
    bytes[12] = 'I';
    bytes[13] = 'H';
    bytes[14] = 'D';
    bytes[15] = 'R';
    PutBig32(bytes, 16, width);
    PutBig32(bytes, 20, height);
    bytes[24] = static_cast<uint8_t>(depth);
    bytes[25] = static_cast<uint8_t>(colourType);
    bytes.resize(fileBytes, 0);
    return bytes;
}

// SOI, a JFIF APP0 segment, then the frame header (or a scan first).
std::vector<uint8_t> Jpeg(uint32_t width, uint32_t height, bool scanBeforeFrame = false) {
    // The segment length 0x0010 counts its own two bytes, so the segment ends with byte 19 and the
    // next marker begins at byte 20. Bytes added here must be added to the length too, or a reader
    // that jumps by it lands in the wrong place.
    std::vector<uint8_t> bytes = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0};
    // The frame header still follows this scan, so a reader that searched on would find a size;
    // the test wants a refusal at the scan instead.
    if (scanBeforeFrame) bytes.insert(bytes.end(), {0xFF, 0xDA, 0x00, 0x08, 1, 1, 0, 0, 0x3F, 0});
    // The doubled 0xFF is a fill byte, which JPEG allows before a marker code and a reader has to
    // skip. Height comes before width, each in 16 bits, so 65535 is the largest side that fits.
    bytes.insert(bytes.end(), {0xFF, 0xFF, 0xC0, 0x00, 0x0B, 8, static_cast<uint8_t>(height >> 8),
                               static_cast<uint8_t>(height), static_cast<uint8_t>(width >> 8),
                               static_cast<uint8_t>(width), 1, 1, 0x11, 0});
    bytes.insert(bytes.end(), {0xFF, 0xD9});
    return bytes;
}

// A 4-byte signature and a 124-byte header make 128, with 8 bytes of data behind them. The pixel
// format fields stay zero, and the 4 x 2 case must pass all the same.
std::vector<uint8_t> Dds(uint32_t width, uint32_t height) {
    std::vector<uint8_t> bytes(128 + 8, 0);
    Put32(bytes, 0, 0x20534444);
    Put32(bytes, 4, 124);
    Put32(bytes, 12, height);
    Put32(bytes, 16, width);
    return bytes;
}

// Works on its own copy of the bytes. A length above the current size would pad with zeros instead
// of cutting.
std::vector<uint8_t> Cut(std::vector<uint8_t> bytes, size_t length) {
    bytes.resize(length);
    return bytes;
}

// One file and what reading it must give. The tables fill the members by position, so their order
// matters; refused cases leave out the last three, which Check reads only for kTextureHeaderOk.
struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* extension;
    int result;
    TextureFormat format = TextureFormat::kUnknown;
    int32_t width = 0;
    int32_t height = 0;
};

void Check(const Case& c, const TextureLimits& limits = {}) {
    SCOPED_TRACE(c.name);
    TextureHeader header;
    header.width = -7;  // left alone on refusal
    const int result = ReadTextureHeader(c.bytes, c.extension, header, limits);
    EXPECT_EQ(result, c.result) << DescribeTextureHeaderResult(result);
    // Chosen by the expected result, not the returned one, so a wrong refusal also reports the
    // fields it failed to fill.
    if (c.result == kTextureHeaderOk) {
        EXPECT_EQ(header.format, c.format);
        EXPECT_EQ(header.width, c.width);
        EXPECT_EQ(header.height, c.height);
    } else {
        EXPECT_EQ(header.width, -7);
        // Not set above, so the header must start as kUnknown and a refusal must leave it so, even
        // when the format was recognised before the size was refused.
        EXPECT_EQ(header.format, TextureFormat::kUnknown);
    }
}

TEST(TextureHeader, WellFormedFilesOfEveryFormatPass) {
    using enum TextureFormat;
    // 3 x 2 at 24 bits: rows of 9 bytes padded to 12, the last one's padding
    // may be missing.
    const size_t bmpRows = 54 + 12 + 9;
    // An RLE TGA needs a packet (1 byte and a pixel) per 128 pixels at least.
    const size_t tgaRuns = kTgaMapEnd + 7813 * 2;  // 1000 x 1000 pixels
    // 8192 x 8192 grey PNG: 8192 x 8193 raw bytes, deflated at most 1032 times.
    const size_t pngBytes = (size_t{8192} * 8193 + 1031) / 1032;
    const Case cases[] = {
        {"DDS", Dds(4, 2), "dds", kTextureHeaderOk, kDds, 4, 2},
        {"BMP, bottom-up rows", Bmp(3, 2, 24, 0, bmpRows), "bmp", kTextureHeaderOk, kBmp, 3, 2},
        {"BMP, top-down rows", Bmp(3, -2, 24, 0, bmpRows), "bmp", kTextureHeaderOk, kBmp, 3, 2},
        {"BMP, 1 bit", Bmp(33, 2, 1, 0, 54 + 8 + 5), "bmp", kTextureHeaderOk, kBmp, 33, 2},
        {"BMP, RLE8 may be tiny", Bmp(4000, 2000, 8, 1, 54 + 2), "bmp", kTextureHeaderOk, kBmp, 4000, 2000},
        {"BMP, any name", Bmp(3, 2, 24, 0, bmpRows), "tga", kTextureHeaderOk, kBmp, 3, 2},
        {"BMP, OS/2 header", Os2Bmp(3, 2, 24, 26 + 12 + 9), "bmp", kTextureHeaderOk, kBmp, 3, 2},
        {"PNG", Png(2, 3, 8, 2, 60), "png", kTextureHeaderOk, kPng, 2, 3},
        {"PNG at the best deflate ratio", Png(8192, 8192, 8, 0, pngBytes), "png", kTextureHeaderOk, kPng, 8192,
         8192},
        {"JPEG", Jpeg(640, 480), "jpg", kTextureHeaderOk, kJpeg, 640, 480},
        {"TGA, colour-mapped", Tga(1, 8, 100, 50, kTgaMapEnd + 5000), "tga", kTextureHeaderOk, kTga, 100, 50},
        {"TGA, true colour", Tga(2, 32, 10, 10, 18 + 400), "TGA", kTextureHeaderOk, kTga, 10, 10},
        {"TGA, run-length at the best ratio", Tga(9, 8, 1000, 1000, tgaRuns), "Tga", kTextureHeaderOk, kTga, 1000,
         1000},
        {"largest side", Tga(11, 8, 16384, 4096, 18 + 16384 * 4096 / 128 * 2), "tga", kTextureHeaderOk, kTga,
         16384, 4096},
    };
    for (const Case& c : cases) Check(c);
}

TEST(TextureHeader, RefusedBeforeAnyDecoderSeesThem) {
    const size_t seventeenK = 17 * 1024;
    const Case cases[] = {
        // Formats the viewer does not read.
        {"empty", {}, "bmp", kTextureUnknownFormat},
        {"GIF", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0}, "gif", kTextureUnknownFormat},
        {"TGA under another name", Tga(2, 24, 2, 2, 30), "png", kTextureUnknownFormat},
        // Headers cut short, empty images, fields no decoder takes.
        {"TGA, no header", Tga(2, 24, 2, 2, 17), "tga", kTextureBadHeader},
        {"TGA, zero width", Tga(1, 8, 0, 5, kTgaMapEnd + 10), "tga", kTextureBadHeader},
        {"TGA, zero height", Tga(2, 24, 5, 0, 100), "tga", kTextureBadHeader},
        {"TGA, image type 32", Tga(32, 8, 2, 2, 100), "tga", kTextureBadHeader},
        {"TGA, 12-bit pixels", Tga(2, 12, 2, 2, 100), "tga", kTextureBadHeader},
        {"BMP, header cut", Cut(Bmp(3, 2, 24, 0, 80), 30), "bmp", kTextureBadHeader},
        {"BMP, OS/2 header cut", Cut(Os2Bmp(3, 2, 24, 80), 25), "bmp", kTextureBadHeader},
        {"BMP, OS/2 header, 7 bits", Os2Bmp(3, 2, 7, 80), "bmp", kTextureBadHeader},
        {"BMP, zero width", Bmp(0, 2, 24, 0, 80), "bmp", kTextureBadHeader},
        {"BMP, negative width", Bmp(-3, 2, 24, 0, 80), "bmp", kTextureBadHeader},
        {"BMP, most negative height", Bmp(3, INT_MIN, 24, 0, 80), "bmp", kTextureBadHeader},
        {"BMP, 7 bits", Bmp(3, 2, 7, 0, 80), "bmp", kTextureBadHeader},
        {"BMP, JPEG inside", Bmp(3, 2, 24, 4, 80), "bmp", kTextureBadHeader},
        {"BMP, RLE8 at 4 bits", Bmp(3, 2, 4, 1, 80), "bmp", kTextureBadHeader},
        {"PNG, header cut", Cut(Png(2, 2, 8, 2, 60), 32), "png", kTextureBadHeader},
        {"PNG, zero width", Png(0, 2, 8, 2, 60), "png", kTextureBadHeader},
        {"PNG, width beyond 31 bits", Png(0x80000000u, 2, 8, 2, 60), "png", kTextureBadHeader},
        {"PNG, colour type 5", Png(2, 2, 8, 5, 60), "png", kTextureBadHeader},
        {"PNG, 16-bit palette", Png(2, 2, 16, 3, 60), "png", kTextureBadHeader},
        {"JPEG, SOI alone", {0xFF, 0xD8, 0xFF}, "jpg", kTextureBadHeader},
        {"JPEG, scan before frame", Jpeg(8, 8, true), "jpg", kTextureBadHeader},
        {"JPEG, zero height", Jpeg(8, 0), "jpg", kTextureBadHeader},
        {"JPEG, frame cut", Cut(Jpeg(8, 8), 27), "jpg", kTextureBadHeader},
        {"DDS, header cut", Cut(Dds(4, 4), 127), "dds", kTextureBadHeader},
        {"DDS, zero width", Dds(0, 4), "dds", kTextureBadHeader},
        // Sizes beyond the limits, whatever the file holds.
        {"TGA of 17 KB, 46341 x 46341", Tga(1, 8, 46341, 46341, seventeenK), "tga", kTextureTooLarge},
        {"TGA of 17 KB, 65535 x 65535", Tga(1, 8, 65535, 65535, seventeenK), "tga", kTextureTooLarge},
        {"TGA of 17 KB, 40000 x 40000", Tga(1, 8, 40000, 40000, seventeenK), "tga", kTextureTooLarge},
        {"TGA of 17 KB, 20000 x 20000", Tga(1, 8, 20000, 20000, seventeenK), "tga", kTextureTooLarge},
        {"RLE TGA of 17 KB, 65535 x 65535", Tga(9, 8, 65535, 65535, seventeenK), "tga", kTextureTooLarge},
        {"RLE TGA, one side too long", Tga(9, 8, 16385, 1, 1000), "tga", kTextureTooLarge},
        {"RLE TGA, too many pixels", Tga(9, 8, 8192, 8193, 18 + 8192 * 8193 / 128 * 2 + 2), "tga",
         kTextureTooLarge},
        {"BMP, RLE8 16385 wide", Bmp(16385, 1, 8, 1, 56), "bmp", kTextureTooLarge},
        {"BMP, widest signed width", Bmp(INT_MAX, INT_MAX, 32, 0, 80), "bmp", kTextureTooLarge},
        {"PNG, 16384 x 16384", Png(16384, 16384, 1, 0, 1 << 20), "png", kTextureTooLarge},
        {"PNG, widest", Png(0x7FFFFFFF, 0x7FFFFFFF, 16, 6, 60), "png", kTextureTooLarge},
        {"JPEG, 65535 x 65535", Jpeg(65535, 65535), "jpg", kTextureTooLarge},
        {"DDS, 2^32 - 1 wide", Dds(0xFFFFFFFFu, 0xFFFFFFFFu), "dds", kTextureTooLarge},
        // Files shorter than their images need.
        {"TGA of 17 KB, 2000 x 2000", Tga(1, 8, 2000, 2000, seventeenK), "tga", kTextureTruncated},
        {"TGA, one byte short", Tga(2, 32, 10, 10, 18 + 399), "tga", kTextureTruncated},
        {"RLE TGA below one packet per 128 pixels", Tga(9, 8, 1000, 1000, kTgaMapEnd + 7813 * 2 - 1), "tga",
         kTextureTruncated},
        {"BMP, last row cut", Bmp(3, 2, 24, 0, 54 + 12 + 8), "bmp", kTextureTruncated},
        {"BMP, OS/2 header, last row cut", Os2Bmp(3, 2, 24, 26 + 12 + 8), "bmp", kTextureTruncated},
        {"BMP, 8192 x 8192 in 1 KB", Bmp(8192, 8192, 32, 3, 1024), "bmp", kTextureTruncated},
        {"PNG beyond the best deflate ratio", Png(8192, 8192, 8, 0, (size_t{8192} * 8193 + 1031) / 1032 - 1),
         "png", kTextureTruncated},
    };
    for (const Case& c : cases) Check(c);
}

TEST(TextureHeader, TighterLimitsHoldLooserOnesDoNot) {
    // Longest side 64, at most 1024 pixels. 64 x 16 meets both exactly and passes, so the limits
    // are inclusive.
    const TextureLimits small{64, 1024};
    Check({"64 x 16", Tga(2, 24, 64, 16, 18 + 64 * 16 * 3), "tga", kTextureHeaderOk, TextureFormat::kTga, 64, 16},
          small);
    // 65 pixels are well within 1024, so only the side can be the reason.
    Check({"65 x 1", Tga(2, 24, 65, 1, 18 + 65 * 3), "tga", kTextureTooLarge}, small);
    // 33 x 32 = 1056 pixels with both sides under 64, so only the pixel count can be the reason.
    Check({"33 x 32", Tga(2, 24, 33, 32, 18 + 33 * 32 * 3), "tga", kTextureTooLarge}, small);
    // Both values lie far above the defaults. A caller can tighten the limits but not lift the
    // built-in longest side of 16384. The shift needs the int64_t, as 1 << 40 does not fit an int.
    const TextureLimits loose{1 << 20, int64_t{1} << 40};
    // The file holds all 16385 pixels, so its length cannot be what refuses it.
    Check({"16385 x 1 under looser limits", Tga(2, 8, 16385, 1, 18 + 16385), "tga", kTextureTooLarge}, loose);
}

TEST(TextureHeader, EveryRefusalHasItsOwnWords) {
    const int results[] = {kTextureUnknownFormat, kTextureBadHeader, kTextureTooLarge, kTextureTruncated};
    for (int a : results) {
        // The words for -1 stand for a code without a text of its own; a refusal that shared them
        // would tell the user nothing.
        EXPECT_NE(DescribeTextureHeaderResult(a), DescribeTextureHeaderResult(-1)) << a;
        for (int b : results) {
            if (a != b) {
                EXPECT_NE(DescribeTextureHeaderResult(a), DescribeTextureHeaderResult(b));
            }
        }
    }
}

}  // namespace
}  // namespace kestrel::vistaro
