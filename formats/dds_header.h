// The DDS header: the layout of its fields, which the reader shares, and the
// headers our programs write.
//
// Writes: the 124-byte surface header of a texture with its top level only,
// for DXT1 blocks (with the linear size of all blocks) or for packed 32-bit
// BGRA or 24-bit BGR pixels (with the row pitch and the channel masks).  All
// fields are 32-bit little-endian.  A standalone .dds file puts the "DDS "
// magic in front of the header; the far-tile files store the header alone.
// Mip-map chains, cube maps, volumes and "DX10" headers are never written.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kestrel {

inline constexpr size_t kDdsMagicSize = 4;
inline constexpr size_t kDdsHeaderSize = 124;
// The first byte of the top level in a file that starts with the magic.
inline constexpr size_t kDdsDataOffset = kDdsMagicSize + kDdsHeaderSize;

inline constexpr std::array<uint8_t, kDdsMagicSize> kDdsMagic = {'D', 'D', 'S', ' '};

using DdsHeaderBytes = std::array<uint8_t, kDdsHeaderSize>;

// Where the fields lie: byte offsets within the header (in a file, add
// kDdsMagicSize).
inline constexpr size_t kDdsSizeAt = 0;
inline constexpr size_t kDdsFlagsAt = 4;
inline constexpr size_t kDdsHeightAt = 8;
inline constexpr size_t kDdsWidthAt = 12;
inline constexpr size_t kDdsPitchAt = 16;  // the pitch of a row, or the linear size of blocks
inline constexpr size_t kDdsFormatSizeAt = 72;
inline constexpr size_t kDdsFormatFlagsAt = 76;
inline constexpr size_t kDdsFourCcAt = 80;
inline constexpr size_t kDdsBitCountAt = 84;
inline constexpr size_t kDdsRedMaskAt = 88;
inline constexpr size_t kDdsGreenMaskAt = 92;
inline constexpr size_t kDdsBlueMaskAt = 96;
inline constexpr size_t kDdsAlphaMaskAt = 100;
inline constexpr size_t kDdsCaps1At = 104;

// Header flags.
inline constexpr uint32_t kDdsHasCaps = 0x1;
inline constexpr uint32_t kDdsHasHeight = 0x2;
inline constexpr uint32_t kDdsHasWidth = 0x4;
inline constexpr uint32_t kDdsHasPitch = 0x8;
inline constexpr uint32_t kDdsHasPixelFormat = 0x1000;
inline constexpr uint32_t kDdsHasLinearSize = 0x80000;
// Pixel-format flags.
inline constexpr uint32_t kDdsAlphaPixels = 0x1;
inline constexpr uint32_t kDdsFourCc = 0x4;
inline constexpr uint32_t kDdsRgb = 0x40;
inline constexpr uint32_t kDdsLuminance = 0x20000;
// Caps 1.
inline constexpr uint32_t kDdsCapsTexture = 0x1000;
// Four-character codes, read as little-endian numbers.
inline constexpr uint32_t kDdsDxt1 = 0x31545844;  // "DXT1"
inline constexpr uint32_t kDdsDxt3 = 0x33545844;  // "DXT3"
inline constexpr uint32_t kDdsDxt5 = 0x35545844;  // "DXT5"

enum class DdsWriteFormat { kDxt1, kBgra32, kBgr24 };

// The header of a width x height texture in format.
DdsHeaderBytes MakeDdsHeader(uint32_t width, uint32_t height, DdsWriteFormat format);

// The first kDdsDataOffset bytes of a .dds file: the magic and the header.
void AppendDdsFileHeader(std::vector<uint8_t>& out, uint32_t width, uint32_t height, DdsWriteFormat format);

}  // namespace kestrel
