#include "formats/far_tile_file.h"

#include <algorithm>
#include <limits>

#include "formats/byte_order.h"

namespace kestrel {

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
    const uint8_t* p = start.data();
    if (std::equal(kDdsMagic.begin(), kDdsMagic.end(), p)) {
        why = "starts with the \"DDS \" magic: a standalone DDS texture, not a far-tile file";
        return false;
    }
    if (LoadLE32(p + kDdsSizeAt) != kDdsHeaderSize || LoadLE32(p + kDdsFormatSizeAt) != 32) {
        why = "its header is damaged (header size " + std::to_string(LoadLE32(p + kDdsSizeAt)) +
              ", pixel-format size " + std::to_string(LoadLE32(p + kDdsFormatSizeAt)) + "; 124 and 32 expected)";
        return false;
    }
    if ((LoadLE32(p + kDdsFormatFlagsAt) & kDdsFourCc) == 0 || LoadLE32(p + kDdsFourCcAt) != kDdsDxt1) {
        why = "its header names no DXT1 blocks";
        return false;
    }
    const uint32_t width = LoadLE32(p + kDdsWidthAt);
    const uint32_t height = LoadLE32(p + kDdsHeightAt);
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
