/*
 * Builds the fixed-size header of a single-level texture. The header starts as zeros and only the
 * fields that the chosen format uses are stored, so the others stay zero; the file variant appends
 * the magic and then the same header bytes.
 */
#include "formats/dds_header.h"

#include "formats/byte_order.h"

namespace kestrel {
namespace {

// Caps, height, width and pixel format are always given, then either the
// pitch of uncompressed rows or the linear size of blocks.
constexpr uint32_t kFlagsAlways = kDdsHasCaps | kDdsHasHeight | kDdsHasWidth | kDdsHasPixelFormat;

}  // namespace

DdsHeaderBytes MakeDdsHeader(uint32_t width, uint32_t height, DdsWriteFormat format) {
    DdsHeaderBytes header{};
    uint8_t* p = header.data();
    StoreLE32(p + kDdsSizeAt, static_cast<uint32_t>(kDdsHeaderSize));
    StoreLE32(p + kDdsHeightAt, height);
    StoreLE32(p + kDdsWidthAt, width);
    // The pixel-format part states its own size: 32 bytes, from offset 72 up to the caps at 104.
    StoreLE32(p + kDdsFormatSizeAt, 32);
    StoreLE32(p + kDdsCaps1At, kDdsCapsTexture);
    if (format == DdsWriteFormat::kDxt1) {
        StoreLE32(p + kDdsFlagsAt, kFlagsAlways | kDdsHasLinearSize);
        // A DXT1 block covers 4 x 4 pixels in 8 bytes, and partial blocks count as whole: 10 x 5
        // pixels give 3 * 2 * 8 = 48.
        StoreLE32(p + kDdsPitchAt, ((width + 3) / 4) * ((height + 3) / 4) * 8);
        StoreLE32(p + kDdsFormatFlagsAt, kDdsFourCc);
        StoreLE32(p + kDdsFourCcAt, kDdsDxt1);
    } else {
        const bool alpha = format == DdsWriteFormat::kBgra32;
        const uint32_t bytesPerPixel = alpha ? 4 : 3;
        StoreLE32(p + kDdsFlagsAt, kFlagsAlways | kDdsHasPitch);
        // Rows are packed without padding, so 5 pixels of 24 bits give a pitch of 15, not 16.
        StoreLE32(p + kDdsPitchAt, width * bytesPerPixel);
        StoreLE32(p + kDdsFormatFlagsAt, alpha ? kDdsRgb | kDdsAlphaPixels : kDdsRgb);
        StoreLE32(p + kDdsBitCountAt, bytesPerPixel * 8);
        // The masks apply to the pixel read as a little-endian number, so blue, in the lowest
        // bits, is the first byte in memory.
        StoreLE32(p + kDdsRedMaskAt, 0x00FF0000);
        StoreLE32(p + kDdsGreenMaskAt, 0x0000FF00);
        StoreLE32(p + kDdsBlueMaskAt, 0x000000FF);
        StoreLE32(p + kDdsAlphaMaskAt, alpha ? 0xFF000000 : 0);
    }
    return header;
}

void AppendDdsFileHeader(std::vector<uint8_t>& out, uint32_t width, uint32_t height, DdsWriteFormat format) {
    const DdsHeaderBytes header = MakeDdsHeader(width, height, format);
    out.insert(out.end(), kDdsMagic.begin(), kDdsMagic.end());
    out.insert(out.end(), header.begin(), header.end());
}

}  // namespace kestrel
