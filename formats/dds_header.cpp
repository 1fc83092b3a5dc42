#include "formats/dds_header.h"

#include <algorithm>

#include "formats/byte_cursor.h"

namespace kestrel {
namespace {

// Caps, height, width and pixel format are always given, then either the
// pitch of uncompressed rows or the linear size of blocks.
constexpr uint32_t kFlagsAlways = kDdsHasCaps | kDdsHasHeight | kDdsHasWidth | kDdsHasPixelFormat;

// The header is written field by field, in the order of the offsets.
static_assert(kDdsPitchAt == 16 && kDdsBitCountAt == kDdsFormatSizeAt + 12 && kDdsAlphaMaskAt == kDdsFormatSizeAt + 28 &&
              kDdsCaps1At == kDdsFormatSizeAt + 32);

}  // namespace

DdsHeaderBytes MakeDdsHeader(uint32_t width, uint32_t height, DdsWriteFormat format) {
    const bool blocks = format == DdsWriteFormat::kDxt1;
    const bool alpha = format == DdsWriteFormat::kBgra32;
    const uint32_t bytesPerPixel = blocks ? 0 : alpha ? 4 : 3;
    std::vector<uint8_t> bytes;
    bytes.reserve(kDdsHeaderSize);
    LittleEndianWriter out(bytes);
    out.Write(static_cast<uint32_t>(kDdsHeaderSize));
    out.Write(kFlagsAlways | (blocks ? kDdsHasLinearSize : kDdsHasPitch));
    out.Write(height);
    out.Write(width);
    out.Write(blocks ? ((width + 3) / 4) * ((height + 3) / 4) * 8 : width * bytesPerPixel);
    out.ZerosTo(kDdsFormatSizeAt);  // depth, mip-map count, reserved
    out.Write(uint32_t{32});
    out.Write(blocks ? kDdsFourCc : alpha ? kDdsRgb | kDdsAlphaPixels : kDdsRgb);
    out.Write(blocks ? kDdsDxt1 : 0u);
    out.Write(bytesPerPixel * 8);
    out.Write(blocks ? 0u : 0x00FF0000u);
    out.Write(blocks ? 0u : 0x0000FF00u);
    out.Write(blocks ? 0u : 0x000000FFu);
    out.Write(alpha ? 0xFF000000u : 0u);
    out.Write(kDdsCapsTexture);
    out.ZerosTo(kDdsHeaderSize);  // the other caps, reserved
    DdsHeaderBytes header;
    std::copy(bytes.begin(), bytes.end(), header.begin());
    return header;
}

void AppendDdsFileHeader(std::vector<uint8_t>& out, uint32_t width, uint32_t height, DdsWriteFormat format) {
    const DdsHeaderBytes header = MakeDdsHeader(width, height, format);
    out.insert(out.end(), kDdsMagic.begin(), kDdsMagic.end());
    out.insert(out.end(), header.begin(), header.end());
}

}  // namespace kestrel
