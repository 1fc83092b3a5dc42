// The far-tile files' edge rule, the header they are written with, and the
// reader of their layout.  Reading whole files is tested through landport's
// far-tile export (tests/landport/fartiles_export_test.cpp).

#include "formats/far_tile_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "formats/byte_order.h"

namespace kestrel {
namespace {

TEST(FarTileFile, EdgeCheckClasses) {
    const struct {
        int32_t edge;
        FarTileEdgeCheck check;
    } rows[] = {
        {4, FarTileEdgeCheck::kFits},
        {32, FarTileEdgeCheck::kFits},
        {kFarTileMaxEdge, FarTileEdgeCheck::kFits},
        {0, FarTileEdgeCheck::kNotPositiveMultipleOf4},
        {-4, FarTileEdgeCheck::kNotPositiveMultipleOf4},
        {30, FarTileEdgeCheck::kNotPositiveMultipleOf4},
        {4098, FarTileEdgeCheck::kNotPositiveMultipleOf4},  // not a multiple of 4 comes first
        {INT32_MIN, FarTileEdgeCheck::kNotPositiveMultipleOf4},
        {kFarTileMaxEdge + 4, FarTileEdgeCheck::kTooLarge},
        {8192, FarTileEdgeCheck::kTooLarge},
        {INT32_MAX - 3, FarTileEdgeCheck::kTooLarge},
    };
    for (const auto& row : rows) EXPECT_EQ(CheckFarTileEdge(row.edge), row.check) << row.edge;
}

TEST(FarTileFile, HeaderOfThirtyTwoAndSixtyFour) {
    DdsHeaderBytes header = FarTileFileHeader(32);
    std::vector<uint8_t> expected(124, 0);
    const std::pair<size_t, uint32_t> fields[] = {{0, 124},  {4, 0x81007}, {8, 32},        {12, 32},
                                                  {16, 512}, {72, 32},     {76, 4},         {104, 0x1000},
                                                  {80, 0x31545844}};
    for (const auto& [offset, value] : fields) StoreLE32(expected.data() + offset, value);
    EXPECT_EQ(std::vector<uint8_t>(header.begin(), header.end()), expected);
    header = FarTileFileHeader(64);
    EXPECT_EQ(LoadLE32(header.data() + 16), 2048u);
}

// The header written for an edge, with some fields changed, and the file
// size parsed with it.
TEST(FarTileFile, ParseAcceptsWhatIsWrittenAndRefusesDamage) {
    const std::string edgeRule = " pixels; far tiles are square, 4 to 4096 pixels a side in steps of 4";
    const struct {
        const char* name;
        int32_t edge;
        std::vector<std::pair<size_t, uint32_t>> changes;
        int64_t size;
        int64_t tiles;  // -1: refused
        std::string why;
    } rows[] = {
        {"no tiles", 32, {}, 124, 0, ""},
        {"three tiles", 32, {}, 124 + 3 * 512, 3, ""},
        {"the largest edge", 4096, {}, 124 + 8388608, 1, ""},
        {"shorter than the header", 32, {}, 123, -1, "holds 123 bytes, fewer than the 124 of its header"},
        {"the DDS magic", 32, {{0, 0x20534444}}, 124, -1,
         "starts with the \"DDS \" magic: a standalone DDS texture, not a far-tile file"},
        {"header size", 32, {{kDdsSizeAt, 128}}, 124, -1,
         "its header is damaged (header size 128, pixel-format size 32; 124 and 32 expected)"},
        {"pixel-format size", 32, {{kDdsFormatSizeAt, 0}}, 124, -1,
         "its header is damaged (header size 124, pixel-format size 0; 124 and 32 expected)"},
        {"no four-character-code flag", 32, {{kDdsFormatFlagsAt, kDdsRgb}}, 124, -1, "its header names no DXT1 blocks"},
        {"DXT5", 32, {{kDdsFourCcAt, kDdsDxt5}}, 124, -1, "its header names no DXT1 blocks"},
        {"not square", 32, {{kDdsHeightAt, 64}}, 124, -1, "its header gives tiles of 32 x 64" + edgeRule},
        {"too large", 8192, {}, 124, -1, "its header gives tiles of 8192 x 8192" + edgeRule},
        {"not a multiple of 4", 30, {}, 124, -1, "its header gives tiles of 30 x 30" + edgeRule},
        {"zero", 0, {}, 124, -1, "its header gives tiles of 0 x 0" + edgeRule},
        {"beyond the signed range", 32, {{kDdsWidthAt, 0xFFFFFFFC}, {kDdsHeightAt, 0xFFFFFFFC}}, 124, -1,
         "its header gives tiles of 4294967292 x 4294967292" + edgeRule},
        {"ends inside a tile", 32, {}, 124 + 2 * 512 + 100, -1,
         "ends inside far tile 2 (1248 bytes are not the header and whole tiles of 512 bytes): truncated"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        DdsHeaderBytes header = FarTileFileHeader(row.edge);
        for (const auto& [at, value] : row.changes) StoreLE32(header.data() + at, value);
        const size_t given = std::min<size_t>(kDdsHeaderSize, static_cast<size_t>(row.size));
        FarTileFile file{.edge = 1, .tileCount = 1};
        std::string why;
        EXPECT_EQ(ParseFarTileFileHeader(std::span<const uint8_t>(header).first(given), row.size, file, why),
                  row.tiles >= 0);
        EXPECT_EQ(why, row.why);
        EXPECT_EQ(file.edge, row.tiles >= 0 ? row.edge : 0);
        EXPECT_EQ(file.tileCount, std::max<int64_t>(row.tiles, 0));
    }
}

TEST(FarTileFile, TilesFollowTheHeader) {
    const FarTileFile file{.edge = 32, .tileCount = 10};
    EXPECT_EQ(file.TileBytes(), 512u);
    EXPECT_EQ(file.TileOffset(0), 124u);
    EXPECT_EQ(file.TileOffset(3), 124u + 3 * 512);
    const FarTileFile largest{.edge = kFarTileMaxEdge, .tileCount = 1};
    EXPECT_EQ(largest.TileOffset(1000), 124u + 1000ull * 8388608);
}

}  // namespace
}  // namespace kestrel
