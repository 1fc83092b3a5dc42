#include "formats/dds_image.h"

#include <algorithm>
#include <bit>
#include <new>

#include "formats/byte_order.h"
#include "formats/dds_header.h"

namespace kestrel {
namespace {

// The header fields of a file that starts with the magic.
uint32_t Field(const uint8_t* file, size_t at) { return LoadLE32(file + kDdsMagicSize + at); }

enum class BlockKind { kDxt1, kDxt3, kDxt5 };

struct Rgba {
    uint8_t r = 0, g = 0, b = 0, a = 255;
};

Rgba Widen565(uint16_t c) {
    const uint8_t r = static_cast<uint8_t>((c >> 11) & 0x1F);
    const uint8_t g = static_cast<uint8_t>((c >> 5) & 0x3F);
    const uint8_t b = static_cast<uint8_t>(c & 0x1F);
    return Rgba{static_cast<uint8_t>((r << 3) | (r >> 2)), static_cast<uint8_t>((g << 2) | (g >> 4)),
                static_cast<uint8_t>((b << 3) | (b >> 2)), 255};
}

// The four colours of a colour block.  The three-colour mode (colour 0 not
// above colour 1) exists only in DXT1; DXT3 and DXT5 always use four.  The
// divisions truncate, as the library's decompressor does: rounding would give
// red 173 in place of its 172 between 255 and 8.
void BlockPalette(const uint8_t* block, bool allowThreeColours, Rgba palette[4]) {
    const uint16_t c0 = LoadLE16(block);
    const uint16_t c1 = LoadLE16(block + 2);
    palette[0] = Widen565(c0);
    palette[1] = Widen565(c1);
    if (c0 > c1 || !allowThreeColours) {
        palette[2] = Rgba{static_cast<uint8_t>((2 * palette[0].r + palette[1].r) / 3),
                          static_cast<uint8_t>((2 * palette[0].g + palette[1].g) / 3),
                          static_cast<uint8_t>((2 * palette[0].b + palette[1].b) / 3), 255};
        palette[3] = Rgba{static_cast<uint8_t>((palette[0].r + 2 * palette[1].r) / 3),
                          static_cast<uint8_t>((palette[0].g + 2 * palette[1].g) / 3),
                          static_cast<uint8_t>((palette[0].b + 2 * palette[1].b) / 3), 255};
    } else {
        palette[2] = Rgba{static_cast<uint8_t>((palette[0].r + palette[1].r) / 2),
                          static_cast<uint8_t>((palette[0].g + palette[1].g) / 2),
                          static_cast<uint8_t>((palette[0].b + palette[1].b) / 2), 255};
        palette[3] = Rgba{0, 0, 0, 0};
    }
}

// Decodes one block into 16 texels, row-major.
void DecodeBlock(const uint8_t* block, BlockKind kind, Rgba texels[16]) {
    const uint8_t* colour = kind == BlockKind::kDxt1 ? block : block + 8;
    Rgba palette[4];
    BlockPalette(colour, kind == BlockKind::kDxt1, palette);
    for (int y = 0; y < 4; ++y) {
        const uint8_t indices = colour[4 + y];
        for (int x = 0; x < 4; ++x) texels[4 * y + x] = palette[(indices >> (2 * x)) & 3];
    }
    if (kind == BlockKind::kDxt3) {
        for (int i = 0; i < 16; ++i) {
            const uint8_t a = static_cast<uint8_t>((block[i / 2] >> (4 * (i % 2))) & 0xF);
            texels[i].a = static_cast<uint8_t>((a << 4) | a);
        }
    } else if (kind == BlockKind::kDxt5) {
        const int a0 = block[0];
        const int a1 = block[1];
        uint8_t alphas[8];
        alphas[0] = static_cast<uint8_t>(a0);
        alphas[1] = static_cast<uint8_t>(a1);
        if (a0 > a1) {
            for (int k = 1; k < 7; ++k) alphas[k + 1] = static_cast<uint8_t>(((7 - k) * a0 + k * a1) / 7);
        } else {
            for (int k = 1; k < 5; ++k) alphas[k + 1] = static_cast<uint8_t>(((5 - k) * a0 + k * a1) / 5);
            alphas[6] = 0;
            alphas[7] = 255;
        }
        uint64_t bits = 0;
        for (int i = 0; i < 6; ++i) bits |= static_cast<uint64_t>(block[2 + i]) << (8 * i);
        for (int i = 0; i < 16; ++i) texels[i].a = alphas[(bits >> (3 * i)) & 7];
    }
}

// Sizes the image for width x height pixels.  Called only once the data are
// known to be all there, so that a short file cannot make us allocate what
// its header announces.  The decoders write every pixel, so the bytes of an
// earlier image in the same buffer are left for them to overwrite rather
// than zeroed first (a tenth of the decoding time of a 1024 x 1024 texture).
DdsResult AllocatePixels(uint32_t width, uint32_t height, BgraImage& image) {
    try {
        image.pixels.resize(static_cast<size_t>(width) * height * 4);
    } catch (const std::bad_alloc&) {
        return DdsResult::kNoMemory;
    }
    image.width = static_cast<int32_t>(width);
    image.height = static_cast<int32_t>(height);
    return DdsResult::kOk;
}

DdsResult DecodeBlocks(std::span<const uint8_t> data, BlockKind kind, uint32_t width32, uint32_t height32,
                       BgraImage& image) {
    const uint32_t blocksWide = (width32 + 3) / 4;
    const uint32_t blocksHigh = (height32 + 3) / 4;
    const size_t blockBytes = kind == BlockKind::kDxt1 ? 8 : 16;
    // Divided rather than multiplied: no product can overflow.
    if (data.size() / blockBytes / blocksWide < blocksHigh) return DdsResult::kTruncated;
    if (const DdsResult allocated = AllocatePixels(width32, height32, image); allocated != DdsResult::kOk) {
        return allocated;
    }
    const size_t width = width32;
    const size_t height = height32;
    uint8_t* out = image.pixels.data();
    const uint8_t* block = data.data();
    Rgba texels[16];
    for (size_t by = 0; by < blocksHigh; ++by) {
        for (size_t bx = 0; bx < blocksWide; ++bx, block += blockBytes) {
            DecodeBlock(block, kind, texels);
            for (size_t y = 0; y < 4 && 4 * by + y < height; ++y) {
                uint8_t* row = out + ((4 * by + y) * width + 4 * bx) * 4;
                for (size_t x = 0; x < 4 && 4 * bx + x < width; ++x) {
                    const Rgba& t = texels[4 * y + x];
                    row[4 * x] = t.b;
                    row[4 * x + 1] = t.g;
                    row[4 * x + 2] = t.r;
                    row[4 * x + 3] = t.a;
                }
            }
        }
    }
    return DdsResult::kOk;
}

// A channel mask as its lowest bit and its width.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    int bits = 0;
};

// False when the set bits are not one run or reach beyond the pixel.
bool MakeChannel(uint32_t mask, uint32_t bitCount, Channel& channel) {
    channel.mask = mask;
    if (mask == 0) return true;
    if (bitCount < 32 && (mask >> bitCount) != 0) return false;
    channel.shift = std::countr_zero(mask);
    channel.bits = std::popcount(mask);
    return channel.bits == std::countr_one(mask >> channel.shift);
}

// Widens a channel value to 8 bits by repeating its bits, or keeps the top 8
// bits of a wider one.
uint8_t ToEightBits(uint32_t value, int bits) {
    if (bits == 0) return 0;
    if (bits >= 8) return static_cast<uint8_t>(value >> (bits - 8));
    uint32_t result = 0;
    int filled = 0;
    while (filled < 8) {
        result = (result << bits) | value;
        filled += bits;
    }
    return static_cast<uint8_t>(result >> (filled - 8));
}

uint8_t Extract(uint32_t pixel, const Channel& channel) {
    return ToEightBits((pixel & channel.mask) >> channel.shift, channel.bits);
}

DdsResult DecodeUncompressed(std::span<const uint8_t> header, std::span<const uint8_t> data, bool luminance,
                             uint32_t width32, uint32_t height32, BgraImage& image) {
    const uint32_t bitCount = Field(header.data(), kDdsBitCountAt);
    if (bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32) return DdsResult::kUnsupportedFormat;
    // Luminance sits in the red mask; the green and blue masks are not used.
    Channel red, green, blue, alpha;
    if (!MakeChannel(Field(header.data(), kDdsRedMaskAt), bitCount, red) ||
        !MakeChannel(Field(header.data(), kDdsAlphaMaskAt), bitCount, alpha) ||
        (!luminance && (!MakeChannel(Field(header.data(), kDdsGreenMaskAt), bitCount, green) ||
                        !MakeChannel(Field(header.data(), kDdsBlueMaskAt), bitCount, blue)))) {
        return DdsResult::kUnsupportedFormat;
    }
    const size_t bytesPerPixel = bitCount / 8;
    const size_t width = width32;
    const size_t height = height32;
    const size_t rowBytes = width * bytesPerPixel;
    // Rows follow each other at the header's pitch when it gives one that
    // holds a row; otherwise they are packed.
    size_t pitch = rowBytes;
    const uint32_t flags = Field(header.data(), kDdsFlagsAt);
    const uint32_t headerPitch = Field(header.data(), kDdsPitchAt);
    if ((flags & kDdsHasPitch) != 0 && headerPitch >= rowBytes) pitch = headerPitch;
    // The last row needs only its own bytes, not a whole pitch.
    if (data.size() < rowBytes || (data.size() - rowBytes) / pitch < height - 1) return DdsResult::kTruncated;
    if (const DdsResult allocated = AllocatePixels(width32, height32, image); allocated != DdsResult::kOk) {
        return allocated;
    }

    // No alpha mask: the pixels are opaque.
    const bool opaque = alpha.mask == 0;
    uint8_t* out = image.pixels.data();
    for (size_t y = 0; y < height; ++y) {
        const uint8_t* in = data.data() + y * pitch;
        for (size_t x = 0; x < width; ++x, in += bytesPerPixel, out += 4) {
            uint32_t pixel = in[0];
            if (bytesPerPixel >= 2) pixel |= static_cast<uint32_t>(in[1]) << 8;
            if (bytesPerPixel >= 3) pixel |= static_cast<uint32_t>(in[2]) << 16;
            if (bytesPerPixel == 4) pixel |= static_cast<uint32_t>(in[3]) << 24;
            if (luminance) {
                out[0] = out[1] = out[2] = Extract(pixel, red);
            } else {
                out[0] = Extract(pixel, blue);
                out[1] = Extract(pixel, green);
                out[2] = Extract(pixel, red);
            }
            out[3] = opaque ? 255 : Extract(pixel, alpha);
        }
    }
    return DdsResult::kOk;
}

DdsResult Decode(std::span<const uint8_t> bytes, BgraImage& image, DdsHeaderTest test) {
    if (bytes.size() < kDdsMagicSize || !std::equal(kDdsMagic.begin(), kDdsMagic.end(), bytes.begin())) {
        return DdsResult::kNotDds;
    }
    if (bytes.size() < kDdsDataOffset) return DdsResult::kTruncated;
    const uint8_t* p = bytes.data();
    if (Field(p, kDdsSizeAt) != kDdsHeaderSize || Field(p, kDdsFormatSizeAt) != 32) {
        return DdsResult::kBadHeader;
    }
    if (test == DdsHeaderTest::kTextureLibrary &&
        ((Field(p, kDdsFlagsAt) & (kDdsHasHeight | kDdsHasWidth)) != (kDdsHasHeight | kDdsHasWidth) ||
         (Field(p, kDdsCaps1At) & kDdsCapsTexture) == 0)) {
        return DdsResult::kBadHeader;
    }
    const uint32_t width = Field(p, kDdsWidthAt);
    const uint32_t height = Field(p, kDdsHeightAt);
    if (width == 0 || height == 0) return DdsResult::kBadHeader;
    if (width > kDdsMaxEdge || height > kDdsMaxEdge) return DdsResult::kTooLarge;

    const std::span<const uint8_t> header = bytes.first(kDdsDataOffset);
    const std::span<const uint8_t> data = bytes.subspan(kDdsDataOffset);
    const uint32_t formatFlags = Field(p, kDdsFormatFlagsAt);
    if ((formatFlags & kDdsFourCc) != 0) {
        const uint32_t fourCc = Field(p, kDdsFourCcAt);
        if (fourCc == kDdsDxt1) return DecodeBlocks(data, BlockKind::kDxt1, width, height, image);
        if (fourCc == kDdsDxt3) return DecodeBlocks(data, BlockKind::kDxt3, width, height, image);
        if (fourCc == kDdsDxt5) return DecodeBlocks(data, BlockKind::kDxt5, width, height, image);
        return DdsResult::kUnsupportedFormat;
    }
    // RGB wins over luminance when a header sets both.
    if ((formatFlags & kDdsRgb) != 0) return DecodeUncompressed(header, data, false, width, height, image);
    if ((formatFlags & kDdsLuminance) != 0) return DecodeUncompressed(header, data, true, width, height, image);
    return DdsResult::kUnsupportedFormat;
}

}  // namespace

const char* DdsResultText(DdsResult result) {
    switch (result) {
        case DdsResult::kOk: return "decoded";
        case DdsResult::kNotDds: return "not a DDS file";
        case DdsResult::kBadHeader: return "damaged header";
        case DdsResult::kUnsupportedFormat: return "pixel format not supported";
        case DdsResult::kTooLarge: return "image too large";
        case DdsResult::kTruncated: return "the file ends before its image does";
        case DdsResult::kNoMemory: return "not enough memory";
        case DdsResult::kUnreadable: return "the file cannot be read";
    }
    return "refused";
}

bool ReadDdsEdges(std::span<const uint8_t> bytes, uint32_t& width, uint32_t& height) {
    if (bytes.size() < kDdsDataOffset) return false;
    width = Field(bytes.data(), kDdsWidthAt);
    height = Field(bytes.data(), kDdsHeightAt);
    return true;
}

DdsResult DecodeDds(std::span<const uint8_t> bytes, BgraImage& image, DdsHeaderTest test) {
    image.width = 0;
    image.height = 0;
    const DdsResult result = Decode(bytes, image, test);
    if (result != DdsResult::kOk) {
        image.width = 0;
        image.height = 0;
        image.pixels.clear();
    }
    return result;
}

}  // namespace kestrel
