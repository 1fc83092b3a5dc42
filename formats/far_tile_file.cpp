#include "formats/far_tile_file.h"

#include <algorithm>
#include <limits>

#include "formats/byte_cursor.h"

namespace kestrel {

// The fields are read in order: size, flags, height, width, and from the
// pixel format its size, flags and four-character code.
static_assert(kDdsHeightAt == 8 && kDdsWidthAt == 12 && kDdsFourCcAt == kDdsFormatSizeAt + 8);

DdsHeaderBytes FarTileFileHeader(int32_t edge) {
    return MakeDdsHeader(static_cast<uint32_t>(edge), static_cast<uint32_t>(edge), DdsWriteFormat::kDxt1);
}

bool ParseFarTileFileHeader(std::span<const uint8_t> start, int64_t fileSize, FarTileFile& file, std::string& why) {
    file = {};
    if (fileSize < static_cast<int64_t>(kDdsHeaderSize) || start.size() < kDdsHeaderSize) {
        why = "holds " + std::to_string(fileSize) + " bytes, fewer than the " + std::to_string(kDdsHeaderSize) +
              " of its header";
        return false;
    }
    if (std::equal(kDdsMagic.begin(), kDdsMagic.end(), start.begin())) {
        why = "starts with the \"DDS \" magic: a standalone DDS texture, not a far-tile file";
        return false;
    }
    LittleEndianReader in(start.first(kDdsHeaderSize));
    uint32_t headerSize = 0, flags = 0, height = 0, width = 0, formatSize = 0, formatFlags = 0, fourCc = 0;
    in.Read(headerSize);
    in.Read(flags);
    in.Read(height);
    in.Read(width);
    in.SkipTo(kDdsFormatSizeAt);
    in.Read(formatSize);
    in.Read(formatFlags);
    in.Read(fourCc);
    if (headerSize != kDdsHeaderSize || formatSize != 32) {
        why = "its header is damaged (header size " + std::to_string(headerSize) + ", pixel-format size " +
              std::to_string(formatSize) + "; 124 and 32 expected)";
        return false;
    }
    if ((formatFlags & kDdsFourCc) == 0 || fourCc != kDdsDxt1) {
        why = "its header names no DXT1 blocks";
        return false;
    }
    // A width beyond the signed range is too large as well.
    const int32_t edge = static_cast<int32_t>(std::min<uint32_t>(width, std::numeric_limits<int32_t>::max()));
    if (width != height || CheckFarTileEdge(edge) != FarTileEdgeCheck::kFits) {
        why = "its header gives tiles of " + std::to_string(width) + " x " + std::to_string(height) +
              " pixels; far tiles are square, 4 to " + std::to_string(kFarTileMaxEdge) +
              " pixels a side in steps of 4";
        return false;
    }
    file.edge = edge;
    const int64_t tileBytes = static_cast<int64_t>(file.TileBytes());
    const int64_t data = fileSize - static_cast<int64_t>(kDdsHeaderSize);
    if (data % tileBytes != 0) {
        why = "ends inside far tile " + std::to_string(data / tileBytes) + " (" + std::to_string(fileSize) +
              " bytes are not the header and whole tiles of " + std::to_string(tileBytes) + " bytes): truncated";
        file = {};
        return false;
    }
    file.tileCount = data / tileBytes;
    return true;
}

}  // namespace kestrel
