// The table that re-indexes posts for a new palette: an entry that keeps its
// colour keeps its index, a colour that moved takes the first index holding
// it, a colour that is gone the nearest by RGB distance (the lowest index
// among equals), chosen only among the new palette's own entries.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "landport/palette_matching.h"

namespace kestrel::landport {
namespace {

// A palette of 256 entries of one filler colour, with the entries given.
TheaterPalette PaletteOf(uint32_t filler, const std::vector<std::pair<int, uint32_t>>& entries) {
    TheaterPalette palette{};
    const auto put = [&](int index, uint32_t colour) {
        palette[4 * static_cast<size_t>(index)] = static_cast<uint8_t>(colour >> 16);
        palette[4 * static_cast<size_t>(index) + 1] = static_cast<uint8_t>(colour >> 8);
        palette[4 * static_cast<size_t>(index) + 2] = static_cast<uint8_t>(colour);
        palette[4 * static_cast<size_t>(index) + 3] = 255;
    };
    for (int i = 0; i < 256; ++i) put(i, filler);
    for (const auto& [index, colour] : entries) put(index, colour);
    return palette;
}

TEST(PaletteRemap, EachOldEntryTakesItsOwnColourOrTheNearest) {
    constexpr uint32_t kFar = 0xFF00FF;  // the filler, far from every colour below
    struct Case {
        const char* name;
        std::vector<std::pair<int, uint32_t>> from, to;
        int candidates;
        int oldIndex, expected;
        int32_t distanceSquared;
    };
    const Case cases[] = {
        {"kept in place though a lower entry holds it too", {{5, 0x102030}}, {{2, 0x102030}, {5, 0x102030}}, 256, 5, 5, 0},
        {"moved: the first index that holds it", {{5, 0x102030}}, {{9, 0x102030}, {7, 0x102030}}, 256, 5, 7, 0},
        {"gone: the nearest", {{5, 0x646464}}, {{1, 0x6E6464}, {3, 0x645F64}}, 256, 5, 3, 25},
        {"gone: equals take the lowest index", {{5, 0x646464}}, {{3, 0x696464}, {1, 0x64645F}}, 256, 5, 1, 25},
        {"one step in each channel against two in one", {{5, 0x646464}}, {{1, 0x666464}, {2, 0x656565}}, 256, 5, 2, 3},
        {"only the new palette's own entries", {{200, 0x000000}}, {{200, 0x000000}, {9, 0x101010}}, 10, 200, 9, 768},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TheaterPalette from = PaletteOf(kFar, c.from);
        const TheaterPalette to = PaletteOf(kFar, c.to);
        const PaletteRemap remap = RemapPalette(TheaterColours(from), TheaterColours(to), c.candidates);
        EXPECT_EQ(remap.index[static_cast<size_t>(c.oldIndex)], c.expected);
        EXPECT_EQ(remap.distanceSquared[static_cast<size_t>(c.oldIndex)], c.distanceSquared);
        EXPECT_FALSE(remap.identity);
    }
}

TEST(PaletteRemap, TheSamePaletteKeepsEveryIndex) {
    TheaterPalette palette{};
    for (size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<uint8_t>(i * 7 / 3);
    const TheaterColours colours(palette);
    const PaletteRemap remap = RemapPalette(colours, colours);
    EXPECT_TRUE(remap.identity);
    for (size_t i = 0; i < 256; ++i) EXPECT_EQ(remap.index[i], i);
}

}  // namespace
}  // namespace kestrel::landport
