// DDS textures: the top mip level of the first face, decoded to BGRA pixels.
//
// Accepts: the "DDS " magic and a 124-byte header (header size 124,
// pixel-format size 32) with edges from 1 to kDdsMaxEdge, followed by
//  - DXT1, DXT3 or DXT5 blocks, or
//  - uncompressed RGB or luminance pixels of 8, 16, 24 or 32 bits, each
//    channel described by a mask that is one run of bits within the pixel;
//    rows follow each other at the header's pitch when the header has the
//    pitch flag and a pitch that holds a row, otherwise they are packed.
// Refuses: another magic, header size or pixel-format size; an edge of 0 or
// beyond kDdsMaxEdge; other four-character codes ("DX10", "DXT2", "ATI1" and
// so on); palettes, alpha-only and other bit counts; masks in pieces or
// outside the pixel; data that end before the top level does; and pixels
// that cannot be allocated.  With DdsHeaderTest::kTextureLibrary also a
// header without the height and width flags or the texture caps flag.
//
// The arithmetic is that of NVIDIA Texture Tools' reader, so that textures
// decode as the library decodes them: 5:6:5 end points and channels narrower
// than 8 bits widened by repeating their bits, wider ones cut to their top 8
// bits, DXT1 colours and DXT5 alphas interpolated with truncating integer
// division, DXT3 alphas widened by repeating their 4 bits.  Where the library
// is wrong it is not followed: a pixel format without an alpha mask gives
// opaque pixels (the library gives alpha 0), the row pitch is honoured (the
// library ignores it), and DXT3 and DXT5 colour blocks always have four
// colours, as graphics hardware decodes them (the library applies DXT1's
// three-colour mode to them too).
#pragma once

#include <cstdint>
#include <span>

#include "formats/bgra_image.h"
#include "formats/dds_header.h"

namespace kestrel {

inline constexpr uint32_t kDdsMaxEdge = 16384;

// Room for the largest top level and a full mip chain below it; a larger
// file is no texture that is decoded here, and a reader need not hold it.
inline constexpr int64_t kDdsMaxFileBytes =
    static_cast<int64_t>(kDdsDataOffset) + int64_t{kDdsMaxEdge} * kDdsMaxEdge * 4 * 4 / 3;

// kUnreadable, and kTooLarge and kNoMemory where they speak of the file, come
// from ReadDdsFile (core/dds_file.h), which reads a file before decoding it.
enum class DdsResult {
    kOk = 0,
    kNotDds,             // shorter than the magic, or another magic
    kBadHeader,          // header or pixel-format size wrong, an edge of 0, flags a test demands missing
    kUnsupportedFormat,  // a pixel format that is not decoded
    kTooLarge,           // an edge beyond kDdsMaxEdge, or a file larger than any such texture
    kTruncated,          // the file ends before its header or its top level does
    kNoMemory,           // the pixels (or the file's bytes) cannot be allocated
    kUnreadable,         // the file cannot be opened or read, or is not a regular file
};

// What a result means, in a few words for messages.
const char* DdsResultText(DdsResult result);

// How much of the header is demanded beyond what decoding needs.
enum class DdsHeaderTest {
    kDecodable,
    // Also the height (0x2) and width (0x4) flags and the texture caps flag
    // (0x1000): the validity test of NVIDIA Texture Tools' reader, which
    // Landsmith keeps.
    kTextureLibrary,
};

// The size the header claims, without any other check; false when the bytes
// end before the header does.
bool ReadDdsEdges(std::span<const uint8_t> bytes, uint32_t& width, uint32_t& height);

// Decodes the top level of the first face.  On any result but kOk the image
// is left empty (its capacity kept for the next texture).  The data are
// checked to hold the whole top level before the pixels are allocated, so a
// short file never costs what its header announces.
DdsResult DecodeDds(std::span<const uint8_t> bytes, BgraImage& image,
                    DdsHeaderTest test = DdsHeaderTest::kDecodable);

}  // namespace kestrel
