/*
 * Decodes the first image of a DDS file to RGBA bytes, from DXT1, DXT3 and DXT5 blocks or from
 * plain pixels described by bit masks. DecodeDdsImage checks header, format and data length,
 * allocates, and then either unpacks 4 x 4 blocks through the block helpers or reads each pixel
 * through Channel. The result is built in a local image and moved out at the end, so a failure
 * leaves the caller's image as it was. Data after the first image is ignored.
 */
#include "vistaro/core/dds_image.h"

#include <array>
#include <bit>
#include <new>

#include "formats/byte_order.h"

namespace kestrel::vistaro {

namespace {

constexpr size_t kHeaderEnd = 128;  // magic and 124-byte header
constexpr uint32_t kPixelFourCc = 0x4;
constexpr uint32_t kPixelRgb = 0x40;
constexpr uint32_t kPixelAlpha = 0x1;
constexpr uint32_t kPixelLuminance = 0x20000;

// The first character lands in the lowest byte, the order in which Word reads the file: "DXT1"
// becomes 0x31545844. The casts through uint8_t keep a negative char from spreading its sign bit.
constexpr uint32_t FourCc(char a, char b, char c, char d) {
    return static_cast<uint32_t>(static_cast<uint8_t>(a)) | static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24;
}

// Does no range check: the caller must know that four bytes exist at offset.
uint32_t Word(std::span<const uint8_t> bytes, size_t offset) { return LoadLE32(bytes.data() + offset); }

// A channel read through its mask, scaled to 0..255.
uint8_t Channel(uint32_t pixel, uint32_t mask) {
    // An absent channel reads as 0. The return also keeps a zero mask from causing a shift by 32
    // and a division by zero.
    if (mask == 0) return 0;
    const int shift = std::countr_zero(mask);
    // In 64 bits: a channel wider than 24 bits would overflow value x 255.
    const uint64_t maximum = mask >> shift;
    // Mask 0xF800 gives shift 11 and maximum 31; a field of 16 then becomes (16 x 255 + 15) / 31 =
    // 132. Adding half the maximum rounds to nearest.
    const uint64_t value = (pixel & mask) >> shift;
    return static_cast<uint8_t>((value * 255u + maximum / 2) / maximum);
}

struct Rgb {
    uint8_t r, g, b;
};

// Scales 5 and 6 bits to 8 with rounding, so that 0 stays 0 and the largest field gives exactly
// 255. Green has the extra bit: 32 of 63 becomes 130.
Rgb Expand565(uint16_t c) {
    const uint32_t r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
    return {static_cast<uint8_t>((r * 255 + 15) / 31), static_cast<uint8_t>((g * 255 + 31) / 63),
            static_cast<uint8_t>((b * 255 + 15) / 31)};
}

// The 16 colours of a colour block; alpha 0 marks DXT1's transparent entry.
void DecodeColourBlock(const uint8_t* block, bool allowTransparent, std::array<std::array<uint8_t, 4>, 16>& out) {
    const uint16_t c0 = static_cast<uint16_t>(block[0] | block[1] << 8);
    const uint16_t c1 = static_cast<uint16_t>(block[2] | block[3] << 8);
    const Rgb a = Expand565(c0), b = Expand565(c1);
    std::array<std::array<uint8_t, 4>, 4> palette{};
    palette[0] = {a.r, a.g, a.b, 255};
    palette[1] = {b.r, b.g, b.b, 255};
    // The order of the two stored colours selects the mode. With c0 above c1 the palette has four
    // opaque colours; otherwise it has both ends, their middle and a transparent black. DXT3 and
    // DXT5 pass false and take the first mode whatever the order.
    if (c0 > c1 || !allowTransparent) {
        for (int k = 0; k < 3; ++k) {
            const int x = k == 0 ? a.r : k == 1 ? a.g : a.b;
            const int y = k == 0 ? b.r : k == 1 ? b.g : b.b;
            // Entries 2 and 3 lie one and two thirds of the way from the first colour to the
            // second: between 0 and 255 they are 85 and 170.
            palette[2][k] = static_cast<uint8_t>((2 * x + y + 1) / 3);
            palette[3][k] = static_cast<uint8_t>((x + 2 * y + 1) / 3);
        }
        palette[2][3] = palette[3][3] = 255;
    } else {
        for (int k = 0; k < 3; ++k) {
            const int x = k == 0 ? a.r : k == 1 ? a.g : a.b;
            const int y = k == 0 ? b.r : k == 1 ? b.g : b.b;
            palette[2][k] = static_cast<uint8_t>((x + y) / 2);
        }
        palette[2][3] = 255;
        palette[3] = {0, 0, 0, 0};
    }
    const uint32_t bits = static_cast<uint32_t>(block[4]) | static_cast<uint32_t>(block[5]) << 8 |
                          static_cast<uint32_t>(block[6]) << 16 | static_cast<uint32_t>(block[7]) << 24;
    // Two bits per texel, lowest first and row by row: texel 5, the second of the second row, uses
    // bits 10 and 11.
    for (int k = 0; k < 16; ++k) out[k] = palette[(bits >> (2 * k)) & 3];
}

// Four bits per texel, the low half of each byte first: texel 3 is the high half of byte 1. Times
// 17 stretches 0..15 to 0..255, so 8 becomes 136.
void DecodeExplicitAlpha(const uint8_t* block, std::array<std::array<uint8_t, 4>, 16>& out) {
    for (int k = 0; k < 16; ++k) {
        const uint8_t nibble = (block[k / 2] >> (4 * (k % 2))) & 0xF;
        out[k][3] = static_cast<uint8_t>(nibble * 17);
    }
}

void DecodeInterpolatedAlpha(const uint8_t* block, std::array<std::array<uint8_t, 4>, 16>& out) {
    const int a0 = block[0], a1 = block[1];
    std::array<uint8_t, 8> alpha{static_cast<uint8_t>(a0), static_cast<uint8_t>(a1)};
    // Here too the order selects the mode: six steps between the ends, or four steps plus fixed 0
    // and 255. With ends 255 and 0, entry 2 is (6 x 255 + 3) / 7 = 219.
    if (a0 > a1) {
        for (int k = 1; k < 7; ++k) alpha[k + 1] = static_cast<uint8_t>(((7 - k) * a0 + k * a1 + 3) / 7);
    } else {
        for (int k = 1; k < 5; ++k) alpha[k + 1] = static_cast<uint8_t>(((5 - k) * a0 + k * a1 + 2) / 5);
        alpha[6] = 0;
        alpha[7] = 255;
    }
    // The 3-bit indices cross byte borders, texel 5 using bits 15 to 17, so all six bytes are
    // joined before picking them out.
    uint64_t bits = 0;
    for (int k = 0; k < 6; ++k) bits |= static_cast<uint64_t>(block[2 + k]) << (8 * k);
    for (int k = 0; k < 16; ++k) out[k][3] = alpha[(bits >> (3 * k)) & 7];
}

}  // namespace

bool LooksLikeDds(std::span<const uint8_t> bytes) {
    return bytes.size() >= 4 && Word(bytes, 0) == FourCc('D', 'D', 'S', ' ');
}

int DecodeDdsImage(std::span<const uint8_t> bytes, DdsImage& image) {
    if (!LooksLikeDds(bytes)) return kDdsNotDds;
    // From here on the header words can be read unchecked; the last one used ends at byte 108.
    if (bytes.size() < kHeaderEnd) return kDdsTruncated;
    if (Word(bytes, 4) != 124 || Word(bytes, 76) != 32) return kDdsBadHeader;
    const uint32_t height = Word(bytes, 12);
    const uint32_t width = Word(bytes, 16);
    if (width == 0 || height == 0) return kDdsBadHeader;
    if (width > kDdsMaxSide || height > kDdsMaxSide) return kDdsTooLarge;
    const uint32_t flags = Word(bytes, 80);
    const uint32_t fourCc = Word(bytes, 84);
    const uint32_t bitCount = Word(bytes, 88);
    const uint32_t masks[4] = {Word(bytes, 92), Word(bytes, 96), Word(bytes, 100), Word(bytes, 104)};

    const std::span<const uint8_t> data = bytes.subspan(kHeaderEnd);

    // The format and the length of the data are checked before the pixels
    // are allocated: a 128-byte header alone may claim a gigabyte of them.
    size_t blockBytes = 0;
    size_t pixelBytes = 0;
    if (flags & kPixelFourCc) {
        if (fourCc == FourCc('D', 'X', 'T', '1')) {
            blockBytes = 8;
        } else if (fourCc == FourCc('D', 'X', 'T', '3') || fourCc == FourCc('D', 'X', 'T', '5')) {
            blockBytes = 16;
        } else {
            return kDdsUnsupportedFormat;
        }
        // Rounded up, since partly covered blocks are stored whole: a 5 x 5 DXT1 image takes 2 x 2
        // blocks, 32 bytes.
        const size_t blocksWide = (width + 3) / 4, blocksHigh = (height + 3) / 4;
        if (data.size() < blocksWide * blocksHigh * blockBytes) return kDdsTruncated;
    } else if (flags & (kPixelRgb | kPixelLuminance)) {
        // Whole bytes only, and at most four, because a pixel is gathered into 32 bits below.
        if (bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32) return kDdsUnsupportedFormat;
        pixelBytes = bitCount / 8;
        if (data.size() < static_cast<size_t>(width) * height * pixelBytes) return kDdsTruncated;
    } else {
        return kDdsUnsupportedFormat;
    }

    DdsImage decoded;
    decoded.width = static_cast<int>(width);
    decoded.height = static_cast<int>(height);
    try {
        decoded.rgba.assign(static_cast<size_t>(width) * height * 4, 0);
    } catch (const std::bad_alloc&) {
        return kDdsOutOfMemory;
    }

    if (blockBytes != 0) {
        const size_t blocksWide = (width + 3) / 4, blocksHigh = (height + 3) / 4;
        std::array<std::array<uint8_t, 4>, 16> texels{};
        for (size_t by = 0; by < blocksHigh; ++by) {
            for (size_t bx = 0; bx < blocksWide; ++bx) {
                const uint8_t* block = data.data() + (by * blocksWide + bx) * blockBytes;
                if (blockBytes == 8) {
                    DecodeColourBlock(block, true, texels);
                } else {
                    // Colour is the second half of the 16 bytes. It has to be decoded first: it
                    // sets every alpha to 255, which the alpha decoder then overwrites.
                    DecodeColourBlock(block + 8, false, texels);
                    if (fourCc == FourCc('D', 'X', 'T', '3')) {
                        DecodeExplicitAlpha(block, texels);
                    } else {
                        DecodeInterpolatedAlpha(block, texels);
                    }
                }
                for (size_t k = 0; k < 16; ++k) {
                    const size_t x = bx * 4 + k % 4, y = by * 4 + k / 4;
                    // Drops texels that hang over the right or lower edge: at width 5 the second
                    // block supplies only column 4.
                    if (x >= width || y >= height) continue;
                    uint8_t* pixel = decoded.rgba.data() + (y * width + x) * 4;
                    for (int c = 0; c < 4; ++c) pixel[c] = texels[k][static_cast<size_t>(c)];
                }
            }
        }
    } else {
        const bool luminance = (flags & kPixelLuminance) != 0;
        const bool hasAlpha = (flags & kPixelAlpha) != 0;
        for (size_t k = 0; k < static_cast<size_t>(width) * height; ++k) {
            uint32_t pixel = 0;
            for (size_t b = 0; b < pixelBytes; ++b) pixel |= static_cast<uint32_t>(data[k * pixelBytes + b]) << (8 * b);
            uint8_t* out = decoded.rgba.data() + k * 4;
            if (luminance) {
                // Luminance uses the first mask for all three colours and wins when the RGB flag
                // is set too.
                out[0] = out[1] = out[2] = Channel(pixel, masks[0]);
            } else {
                out[0] = Channel(pixel, masks[0]);
                out[1] = Channel(pixel, masks[1]);
                out[2] = Channel(pixel, masks[2]);
            }
            // The alpha mask counts only when the header flags alpha; without the flag the pixel
            // is opaque.
            out[3] = hasAlpha ? Channel(pixel, masks[3]) : 255;
        }
    }
    image = std::move(decoded);
    return kDdsOk;
}

}  // namespace kestrel::vistaro
