/*
 * Decodes the top level of a DDS texture into packed pixels of four bytes in the order blue,
 * green, red, alpha. ReadDdsFile loads the file and hands it to DecodeDds, which checks the header
 * and size and then takes one of two paths: 4 x 4 blocks for DXT1, DXT3 and DXT5, or channel masks
 * for uncompressed pixels. Both paths check that the data are complete before they allocate. A
 * decode that fails leaves the image empty, and bytes after the top level are ignored.
 */
#include "landsmith/dds_image.h"

#include <bit>
#include <new>

#include "formats/byte_order.h"
#include "formats/read_only_file.h"

namespace kestrel::landsmith {
namespace {

// Field offsets from the start of the file (magic included).
constexpr size_t kOffsetHeaderSize = 4;
constexpr size_t kOffsetFlags = 8;
constexpr size_t kOffsetHeight = 12;
constexpr size_t kOffsetWidth = 16;
constexpr size_t kOffsetPitch = 20;
constexpr size_t kOffsetFormatSize = 76;
constexpr size_t kOffsetFormatFlags = 80;
constexpr size_t kOffsetFourCc = 84;
constexpr size_t kOffsetBitCount = 88;
constexpr size_t kOffsetRedMask = 92;
constexpr size_t kOffsetGreenMask = 96;
constexpr size_t kOffsetBlueMask = 100;
constexpr size_t kOffsetAlphaMask = 104;
constexpr size_t kOffsetCaps1 = 108;
// Pixel data start right after the magic and the header: 4 + 124 = 128.
constexpr size_t kDataOffset = kDdsMagicSize + kDdsHeaderSize;
static_assert(kDataOffset == 128);
static_assert(kOffsetCaps1 + 4 + 12 + 4 == kDataOffset);  // caps 1 to 4, reserved

constexpr uint32_t kFlagHeight = 0x2;
constexpr uint32_t kFlagWidth = 0x4;
constexpr uint32_t kFlagPitch = 0x8;
constexpr uint32_t kCapsTexture = 0x1000;
constexpr uint32_t kFormatFourCc = 0x4;
constexpr uint32_t kFormatRgb = 0x40;

// Puts the first character in the lowest byte, so the result equals LoadLE32 of the same four
// bytes in the file: DXT1 gives 0x31545844. The casts through uint8_t stop a negative char from
// spreading its sign over the upper bytes.
constexpr uint32_t FourCc(char a, char b, char c, char d) {
    return static_cast<uint32_t>(static_cast<uint8_t>(a)) | (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8) |
           (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24);
}

// DXT1 blocks take 8 bytes; the other two take 16, with 8 bytes of alpha ahead of the colours.
enum class BlockKind { kDxt1, kDxt3, kDxt5 };

struct Rgba {
    uint8_t r = 0, g = 0, b = 0, a = 255;
};

// Repeats the top bits of each channel in the low ones, so that full intensity stays full: 31
// becomes 248 | 7 = 255, where a plain shift would stop at 248. A red of 16 becomes 128 | 4 = 132.
Rgba Widen565(uint16_t c) {
    const uint8_t r = static_cast<uint8_t>((c >> 11) & 0x1F);
    const uint8_t g = static_cast<uint8_t>((c >> 5) & 0x3F);
    const uint8_t b = static_cast<uint8_t>(c & 0x1F);
    return Rgba{static_cast<uint8_t>((r << 3) | (r >> 2)), static_cast<uint8_t>((g << 2) | (g >> 4)),
                static_cast<uint8_t>((b << 3) | (b >> 2)), 255};
}

// The four colours of a colour block.  The three-colour mode (colour 0 not
// above colour 1) exists only in DXT1; DXT3 and DXT5 always use four.
void BlockPalette(const uint8_t* block, bool allowThreeColours, Rgba palette[4]) {
    const uint16_t c0 = LoadLE16(block);
    const uint16_t c1 = LoadLE16(block + 2);
    palette[0] = Widen565(c0);
    palette[1] = Widen565(c1);
    // The raw 16-bit values are compared, not the widened colours. Equal values fall into the
    // three-colour mode when it is allowed.
    if (c0 > c1 || !allowThreeColours) {
        // The mixed colours lie a third of the way from either end: 255 and 0 give 170 and 85.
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
        // Index 3 is transparent black here, the only case in which the colour half sets an alpha
        // other than 255.
        palette[3] = Rgba{0, 0, 0, 0};
    }
}

// Decodes one block into 16 texels, row-major.
void DecodeBlock(const uint8_t* block, BlockKind kind, Rgba texels[16]) {
    // The colour half of DXT3 and DXT5 follows their 8 alpha bytes.
    const uint8_t* colour = kind == BlockKind::kDxt1 ? block : block + 8;
    Rgba palette[4];
    BlockPalette(colour, kind == BlockKind::kDxt1, palette);
    for (int y = 0; y < 4; ++y) {
        // One byte holds a row, with the leftmost texel in the lowest two bits: 0xE4 selects
        // colours 0, 1, 2, 3.
        const uint8_t indices = colour[4 + y];
        for (int x = 0; x < 4; ++x) texels[4 * y + x] = palette[(indices >> (2 * x)) & 3];
    }
    if (kind == BlockKind::kDxt3) {
        for (int i = 0; i < 16; ++i) {
            // Two texels share a byte, low half first: 0x4F gives F and then 4. Repeating the four
            // bits widens them, so F becomes 255 and 4 becomes 0x44.
            const uint8_t a = static_cast<uint8_t>((block[i / 2] >> (4 * (i % 2))) & 0xF);
            texels[i].a = static_cast<uint8_t>((a << 4) | a);
        }
    } else if (kind == BlockKind::kDxt5) {
        const int a0 = block[0];
        const int a1 = block[1];
        uint8_t alphas[8];
        alphas[0] = static_cast<uint8_t>(a0);
        alphas[1] = static_cast<uint8_t>(a1);
        // The order of the two end values chooses the mode. With 255 and 0 there are six steps
        // between them, the first (6 * 255) / 7 = 218. With 0 and 255 there are four, the first
        // 255 / 5 = 51, and the last two entries are fixed at 0 and 255. Equal values take the
        // second form.
        if (a0 > a1) {
            for (int k = 1; k < 7; ++k) alphas[k + 1] = static_cast<uint8_t>(((7 - k) * a0 + k * a1) / 7);
        } else {
            for (int k = 1; k < 5; ++k) alphas[k + 1] = static_cast<uint8_t>(((5 - k) * a0 + k * a1) / 5);
            alphas[6] = 0;
            alphas[7] = 255;
        }
        uint64_t bits = 0;
        // Gathers six bytes into 48 bits, three for each texel. The cast comes before the shift
        // because shifts reach 40, beyond a 32-bit value.
        for (int i = 0; i < 6; ++i) bits |= static_cast<uint64_t>(block[2 + i]) << (8 * i);
        for (int i = 0; i < 16; ++i) texels[i].a = alphas[(bits >> (3 * i)) & 7];
    }
}

// Sizes the image for width x height pixels.  Called only once the data are
// known to be all there, so that a short file cannot make us allocate what
// its header announces.
DdsResult AllocatePixels(uint32_t width, uint32_t height, PixelImage& image) {
    // The first factor is widened so that the product is computed in size_t. The dimensions are
    // set only once the buffer exists, so they never announce pixels that are not there.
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
                       PixelImage& image) {
    // Partial blocks at the right and bottom edges are stored whole, so the counts round up: a
    // width of 5 takes 2 blocks. DecodeDds has refused a size of 0, so the division below has a
    // divisor of at least 1.
    const uint32_t blocksWide = (width32 + 3) / 4;
    const uint32_t blocksHigh = (height32 + 3) / 4;
    const size_t blockBytes = kind == BlockKind::kDxt1 ? 8 : 16;
    // Divides instead of multiplying, so nothing can overflow. A 5 x 5 DXT1 image needs 2 x 2
    // blocks: 32 bytes give 32 / 8 / 2 = 2 rows and pass, while 31 bytes give 1 and are truncated.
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
            // Both inner loops stop at the image's edge, so the padding texels of an edge block
            // are dropped: at width 5 the second block gives one column.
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

// A channel mask as its lowest bit and its width; false when the set bits
// are not one contiguous run.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    int bits = 0;
};

bool MakeChannel(uint32_t mask, Channel& channel) {
    channel.mask = mask;
    // An absent channel is allowed and keeps a width of 0.
    if (mask == 0) return true;
    channel.shift = std::countr_zero(mask);
    channel.bits = std::popcount(mask);
    // The mask 0xF800 has shift 11 and 5 bits, and the shifted 0x1F has 5 ones in a row. The mask
    // 0x0500 has 2 bits, but the shifted 101 begins with a single one, so it is refused.
    return channel.bits == std::countr_one(mask >> channel.shift);
}

// Widens or narrows a channel value to 8 bits, widening by repeating its bits.
uint8_t ToEightBits(uint32_t value, int bits) {
    // A width of 0 would keep the loop below from ever ending.
    if (bits == 0) return 0;
    if (bits >= 8) return static_cast<uint8_t>(value >> (bits - 8));
    uint32_t result = 0;
    int filled = 0;
    // A 5-bit 16 is repeated to the 10 bits 1000010000, and dropping the lowest 2 leaves 132, the
    // same as Widen565 gives. A single set bit fills all 8 and gives 255.
    while (filled < 8) {
        result = (result << bits) | value;
        filled += bits;
    }
    return static_cast<uint8_t>(result >> (filled - 8));
}

uint8_t Extract(uint32_t pixel, const Channel& channel) {
    return ToEightBits((pixel & channel.mask) >> channel.shift, channel.bits);
}

// Relies on DecodeDds having refused a zero width or height: the pitch is a divisor here, and
// height - 1 must not wrap around.
DdsResult DecodeUncompressed(std::span<const uint8_t> header, std::span<const uint8_t> data, uint32_t width32,
                             uint32_t height32, PixelImage& image) {
    const uint32_t bitCount = LoadLE32(header.data() + kOffsetBitCount);
    if (bitCount != 16 && bitCount != 24 && bitCount != 32) return DdsResult::kUnsupportedFormat;
    Channel red, green, blue, alpha;
    if (!MakeChannel(LoadLE32(header.data() + kOffsetRedMask), red) ||
        !MakeChannel(LoadLE32(header.data() + kOffsetGreenMask), green) ||
        !MakeChannel(LoadLE32(header.data() + kOffsetBlueMask), blue) ||
        !MakeChannel(LoadLE32(header.data() + kOffsetAlphaMask), alpha)) {
        return DdsResult::kUnsupportedFormat;
    }
    const size_t bytesPerPixel = bitCount / 8;
    const size_t width = width32;
    const size_t height = height32;
    const size_t rowBytes = width * bytesPerPixel;
    // Rows follow each other at the header's pitch when it gives one that
    // holds a row; otherwise they are packed.
    size_t pitch = rowBytes;
    const uint32_t flags = LoadLE32(header.data() + kOffsetFlags);
    const uint32_t headerPitch = LoadLE32(header.data() + kOffsetPitch);
    // At 5 pixels of 24 bits a row takes 15 bytes; a header pitch of 16 makes rows start every 16
    // bytes, while one of 12 is ignored.
    if ((flags & kFlagPitch) != 0 && headerPitch >= rowBytes) pitch = headerPitch;
    // The last row needs only its own bytes, not a whole pitch.
    if (data.size() < rowBytes || (data.size() - rowBytes) / pitch < height - 1) return DdsResult::kTruncated;
    if (const DdsResult allocated = AllocatePixels(width32, height32, image); allocated != DdsResult::kOk) {
        return allocated;
    }

    uint8_t* out = image.pixels.data();
    for (size_t y = 0; y < height; ++y) {
        // The input restarts at each row's pitch, which skips the padding; the output pointer runs
        // straight on because the image has none.
        const uint8_t* in = data.data() + y * pitch;
        for (size_t x = 0; x < width; ++x, in += bytesPerPixel, out += 4) {
            uint32_t pixel = in[0] | (static_cast<uint32_t>(in[1]) << 8);
            // Only the pixel's own bytes are read. Loading four for a 24-bit pixel would run past
            // the end of the data at the last one.
            if (bytesPerPixel >= 3) pixel |= static_cast<uint32_t>(in[2]) << 16;
            if (bytesPerPixel == 4) pixel |= static_cast<uint32_t>(in[3]) << 24;
            out[0] = Extract(pixel, blue);
            out[1] = Extract(pixel, green);
            out[2] = Extract(pixel, red);
            out[3] = Extract(pixel, alpha);
        }
    }
    return DdsResult::kOk;
}

}  // namespace

// The length is tested first, so every field read here and in the decoders lies within the bytes.
bool IsValidDdsHeader(std::span<const uint8_t> bytes) {
    if (bytes.size() < kDataOffset) return false;
    const uint8_t* p = bytes.data();
    return p[0] == 'D' && p[1] == 'D' && p[2] == 'S' && p[3] == ' ' && LoadLE32(p + kOffsetHeaderSize) == 124 &&
           (LoadLE32(p + kOffsetFlags) & (kFlagHeight | kFlagWidth)) == (kFlagHeight | kFlagWidth) &&
           LoadLE32(p + kOffsetFormatSize) == 32 && (LoadLE32(p + kOffsetCaps1) & kCapsTexture) != 0;
}

// The image is emptied before the first check, so a refused header cannot leave the previous
// texture's pixels behind.
DdsResult DecodeDds(std::span<const uint8_t> bytes, PixelImage& image) {
    image.width = 0;
    image.height = 0;
    image.pixels.clear();  // keeps the capacity for the next texture
    if (!IsValidDdsHeader(bytes)) return DdsResult::kInvalid;
    const uint8_t* p = bytes.data();
    const uint32_t formatFlags = LoadLE32(p + kOffsetFormatFlags);
    BlockKind kind = BlockKind::kDxt1;
    bool compressed = false;
    // The four-character code takes precedence: when its flag is set, the RGB flag and the masks
    // are not looked at.
    if ((formatFlags & kFormatFourCc) != 0) {
        const uint32_t fourCc = LoadLE32(p + kOffsetFourCc);
        if (fourCc == FourCc('D', 'X', 'T', '1')) {
            kind = BlockKind::kDxt1;
        } else if (fourCc == FourCc('D', 'X', 'T', '3')) {
            kind = BlockKind::kDxt3;
        } else if (fourCc == FourCc('D', 'X', 'T', '5')) {
            kind = BlockKind::kDxt5;
        } else {
            return DdsResult::kUnsupportedFormat;
        }
        compressed = true;
    } else if ((formatFlags & kFormatRgb) == 0) {
        return DdsResult::kUnsupportedFormat;
    }

    const uint32_t width = LoadLE32(p + kOffsetWidth);
    const uint32_t height = LoadLE32(p + kOffsetHeight);
    // Must come before either decoder, as both divide by values derived from the width. The upper
    // limit also keeps the rounding up to blocks from overflowing.
    if (width == 0 || height == 0 || width > kDdsMaxEdge || height > kDdsMaxEdge) return DdsResult::kBadSize;
    const std::span<const uint8_t> data = bytes.subspan(kDataOffset);
    const DdsResult result = compressed ? DecodeBlocks(data, kind, width, height, image)
                                        : DecodeUncompressed(bytes.first(kDataOffset), data, width, height, image);
    if (result != DdsResult::kOk) {
        image.width = 0;
        image.height = 0;
        image.pixels.clear();
    }
    return result;
}

// The caller's buffer holds the raw file and can be passed again for the next texture, which saves
// an allocation when many are read in turn.
DdsResult ReadDdsFile(const std::string& path, PixelImage& image, std::vector<uint8_t>& fileBytes) {
    // Only a regular file is read: a pipe would block and a device such as
    // /dev/zero would never end.
    ReadOnlyFile file(path);
    if (!file.IsOpen()) return DdsResult::kInvalid;
    // Anything beyond the largest decodable top level is never read.
    constexpr int64_t kLargestUseful = static_cast<int64_t>(kDdsMagicSize + kDdsHeaderSize) +
                                       static_cast<int64_t>(kDdsMaxEdge) * kDdsMaxEdge * 4 +
                                       static_cast<int64_t>(kDdsMaxEdge) * 4;
    // The limit allows four bytes for each pixel and four more for each row. A longer file is read
    // in part, which is enough because only its top level is decoded.
    const int64_t wanted = file.Size() < kLargestUseful ? file.Size() : kLargestUseful;
    try {
        fileBytes.resize(static_cast<size_t>(wanted));
    } catch (const std::bad_alloc&) {
        return DdsResult::kNoMemory;
    }
    if (!file.ReadAt(0, fileBytes)) return DdsResult::kInvalid;
    return DecodeDds(fileBytes, image);
}

// For a single texture: the raw bytes are freed on return.
DdsResult ReadDdsFile(const std::string& path, PixelImage& image) {
    std::vector<uint8_t> fileBytes;
    return ReadDdsFile(path, image, fileBytes);
}

}  // namespace kestrel::landsmith
