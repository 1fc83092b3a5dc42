#include "core/offset_import_export.h"

#include <gtest/gtest.h>

#include <vector>

#include "console/console.h"
#include "core/file_system.h"
#include "core/tga_image.h"
#include "support/test_support.h"
#include "tools/theater_generator.h"
#include "support/console_capture.h"

namespace kestrel {
namespace {

using testing::TempFolder;

constexpr int32_t kSource = 16;  // level-2 width of a 1-segment theater

// Source element (r, c) holds r * 16 + c, so every element is distinct.
std::vector<uint8_t> SourcePixels() {
    std::vector<uint8_t> pixels(kSource * kSource);
    // There are 16 x 16 = 256 elements, so k runs from 0 to 255 and just fits a byte without
    // repeating.
    for (size_t k = 0; k < pixels.size(); ++k) pixels[k] = static_cast<uint8_t>(k);
    return pixels;
}

std::vector<int32_t> SourceTiles() {
    std::vector<int32_t> tiles(kSource * kSource);
    // Tripling keeps the values distinct and takes them up to 765, past what a byte can hold, so
    // an import that narrowed them would be caught.
    for (size_t k = 0; k < tiles.size(); ++k) tiles[k] = static_cast<int32_t>(k) * 3;
    return tiles;
}

void MakeLevel(TheaterLClass& level, int lod) {
    // Level 2 gets 16 posts a side, the same as the source. Level 0 gets 64 and level 5 gets 2,
    // the relation the importer expects between level and source width.
    ASSERT_EQ(level.Allocate((4 * kSource) >> lod), 0);
    level.lod = lod;
    // Cleared here so that the tests can tell whether the import itself set the flag.
    level.modified = false;
}

int Pixel(int row, int column) { return row * kSource + column; }

TEST(PaletteOffsetImport, EachLevelTakesItsSourceElements) {
    const std::vector<uint8_t> pixels = SourcePixels();
    struct Case {
        int lod, row, column, sourceRow, sourceColumn;
    };
    // Levels 0 and 1 divide the post position by 4 and 2, level 2 keeps it, and levels 3 to 5
    // multiply it by 2, 4 and 8. Post (5, 9) of level 0 reads source (1, 2), element 18, while
    // post (1, 1) of level 5 reads (8, 8), element 136.
    const Case cases[] = {
        {0, 5, 9, 1, 2}, {0, 63, 0, 15, 0}, {1, 5, 9, 2, 4},  {1, 31, 31, 15, 15}, {2, 5, 9, 5, 9},
        {2, 15, 3, 15, 3}, {3, 3, 5, 6, 10},  {3, 7, 7, 14, 14}, {4, 1, 3, 4, 12},     {5, 1, 1, 8, 8},
    };
    for (const Case& c : cases) {
        TheaterLClass level;
        MakeLevel(level, c.lod);
        ASSERT_EQ(level.ImportPaletteOffsets(pixels, kSource), 0);
        EXPECT_TRUE(level.modified);
        EXPECT_EQ(level.paletteOffsets[level.PostIndex(c.row, c.column)], Pixel(c.sourceRow, c.sourceColumn))
            << "L" << c.lod << " post (" << c.row << ", " << c.column << ")";
    }
}

TEST(PaletteOffsetImport, LevelZeroFillsFourByFourSquaresAndLevelTwoCopies) {
    const std::vector<uint8_t> pixels = SourcePixels();
    TheaterLClass level0;
    MakeLevel(level0, 0);
    ASSERT_EQ(level0.ImportPaletteOffsets(pixels, kSource), 0);
    for (int i = 0; i < 64; ++i) {
        for (int j = 0; j < 64; ++j) ASSERT_EQ(level0.paletteOffsets[level0.PostIndex(i, j)], Pixel(i / 4, j / 4));
    }
    TheaterLClass level2;
    MakeLevel(level2, 2);
    ASSERT_EQ(level2.ImportPaletteOffsets(pixels, kSource), 0);
    // Comparing the flat arrays also fixes the row order: source and level store the same row
    // first, with no flip on import.
    EXPECT_EQ(std::vector<uint8_t>(level2.paletteOffsets.begin(), level2.paletteOffsets.end()), pixels);
}

TEST(PaletteOffsetImport, ASourceOfTheWrongSizeChangesNothing) {
    ConsoleCapture console;
    TheaterLClass level;
    MakeLevel(level, 2);
    // This source is complete but 32 wide, where a level 2 grid of 16 posts needs 16. The next one
    // states the right width but holds 10 elements in place of 256. Both must be refused before
    // anything is written or printed.
    const std::vector<uint8_t> wide(32 * 32, 7);
    EXPECT_EQ(level.ImportPaletteOffsets(wide, 32, console.Run()), kOneProblem);
    const std::vector<uint8_t> shortPixels(10, 7);
    EXPECT_EQ(level.ImportPaletteOffsets(shortPixels, kSource, console.Run()), kOneProblem);
    EXPECT_FALSE(level.modified);
    EXPECT_EQ(level.paletteOffsets[0], 0);
    EXPECT_TRUE(console.Records().empty());
}

TEST(PaletteOffsetImport, ReportsEveryRowAndEndsAtOneHundred) {
    const std::vector<uint8_t> pixels(32 * 32, 1);
    TheaterLClass level;
    // A level 0 grid of 128 posts takes a source of 128 / 4 = 32. Progress is the row index over
    // width - 1, so row 0 prints 0 and row 127 prints 100; with Done that makes 129 records.
    ASSERT_EQ(level.Allocate(128), 0);
    level.lod = 0;
    ConsoleCapture console;
    ASSERT_EQ(level.ImportPaletteOffsets(pixels, 32, console.Run()), 0);
    const auto& records = console.Records();
    ASSERT_EQ(records.size(), 129u);
    EXPECT_EQ(records[0], (ConsoleRecord{13, "  0%\r"}));
    EXPECT_EQ(records[1], (ConsoleRecord{13, "  1%\r"}));  // ceil(100 / 127)
    EXPECT_EQ(records[64], (ConsoleRecord{13, " 51%\r"}));  // ceil(6400 / 127)
    EXPECT_EQ(records[127], (ConsoleRecord{13, "100%\r"}));
    EXPECT_EQ(records[128], (ConsoleRecord{10, "Done\n"}));
}

TEST(TileOffsetImport, BasesPerLevel) {
    const std::vector<int32_t> tiles = SourceTiles();
    struct Case {
        int lod, row, column, sourceRow, sourceColumn, base;
    };
    // The offset is the source value plus a base that depends on the level and does not grow
    // steadily with it. For level 1, post (5, 9) reads source (2, 4), element 36, giving 3 x 36 +
    // 4096 = 4204.
    const Case cases[] = {
        {0, 5, 9, 1, 2, 8192}, {1, 5, 9, 2, 4, 4096}, {2, 5, 9, 5, 9, 0}, {2, 0, 0, 0, 0, 0}, {3, 3, 5, 6, 10, 1024},
    };
    for (const Case& c : cases) {
        TheaterLClass level;
        MakeLevel(level, c.lod);
        ConsoleCapture console;
        ASSERT_EQ(level.ImportTileOffsets(tiles, kSource, console.Run()), 0);
        EXPECT_TRUE(level.modified);
        EXPECT_EQ(level.tileOffsets[level.PostIndex(c.row, c.column)], 3 * Pixel(c.sourceRow, c.sourceColumn) + c.base)
            << "L" << c.lod;
        EXPECT_EQ(console.Records().back(), (ConsoleRecord{10, "Done\n"}));
    }
}

TEST(TileOffsetImport, RefusedAboveLevelThree) {
    const std::vector<int32_t> tiles = SourceTiles();
    for (const int lod : {4, 5}) {
        TheaterLClass level;
        MakeLevel(level, lod);
        // A marker that no import would write here, since the source's first element is 0. It must
        // survive the refusal.
        level.tileOffsets[0] = 77;
        ConsoleCapture console;
        EXPECT_EQ(level.ImportTileOffsets(tiles, kSource, console.Run()), 112);
        const std::vector<ConsoleRecord> expected = {{12, "ERROR: Was asked to import TileOffsets in LOD>3."}};
        EXPECT_EQ(console.Records(), expected);
        EXPECT_EQ(level.tileOffsets[0], 77);
        EXPECT_FALSE(level.modified);
    }
}

TEST(TileOffsetImport, LargeTileNumbersWrapInsteadOfOverflowing) {
    std::vector<int32_t> tiles(kSource * kSource, INT32_MAX);
    TheaterLClass level;
    MakeLevel(level, 0);
    ASSERT_EQ(level.ImportTileOffsets(tiles, kSource), 0);
    // The sum is formed in unsigned arithmetic, where wrapping is defined; signed overflow would
    // be undefined behaviour. 0x7fffffff + 0x2000 is 0x80001fff, which reads back as -2147475457.
    EXPECT_EQ(level.tileOffsets[0], static_cast<int32_t>(static_cast<uint32_t>(INT32_MAX) + 8192u));
}

TEST(PaletteOffsetExport, LevelTwoRoundTripsThroughTheImage) {
    TempFolder folder;
    TheaterLClass level;
    ASSERT_EQ(FillSampleLevel(level, {4, 3}, 2), 0);
    level.lod = 2;
    TheaterPalette palette{};
    // Since 7 is odd, the products modulo 256 differ for 256 consecutive bytes, so shifted or
    // swapped palette bytes show up.
    for (size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<uint8_t>(i * 7);

    ConsoleCapture console;
    ASSERT_EQ(ExportPaletteOffsetImage(level, palette, folder.Path(), console.Run()), 0);
    const std::vector<ConsoleRecord> expected = {{15, "*Saving L2 TGA file (TheaterL2.tga)...\n"}, {10, "*Done\n"}};
    EXPECT_EQ(console.Records(), expected);

    TGAImageClass image;
    ASSERT_EQ(image.Load(folder.File("TheaterL2.tga")), kTgaOk);
    EXPECT_EQ(image.width, level.mapWidth);
    // In the TGA format a zero descriptor puts the origin at the bottom left, so the first stored
    // row is the bottom one.
    EXPECT_EQ(image.header.imageDescriptor, 0);
    // Entries are 4 bytes apart; three bytes of each are compared and the fourth is left open.
    for (size_t i = 0; i < 256; ++i) {
        EXPECT_EQ(image.palette[4 * i], palette[4 * i]);
        EXPECT_EQ(image.palette[4 * i + 1], palette[4 * i + 1]);
        EXPECT_EQ(image.palette[4 * i + 2], palette[4 * i + 2]);
    }

    TheaterLClass fresh;
    ASSERT_EQ(fresh.Allocate(level.mapWidth), 0);
    fresh.lod = 2;
    ASSERT_EQ(fresh.ImportPaletteOffsets(image.pixels, image.width, console.Run()), 0);
    // This form of std::equal takes the length from the first range, so both levels must have the
    // same width, as the Allocate call above ensures.
    EXPECT_TRUE(std::equal(fresh.paletteOffsets.begin(), fresh.paletteOffsets.end(), level.paletteOffsets.begin()));
}

TEST(PaletteOffsetExport, UnwritableFolderCostsTheSaveCode) {
    TempFolder folder;
    TheaterLClass level;
    MakeLevel(level, 3);
    ConsoleCapture console;
    const std::string missing = folder.File("missing");
    // The folder is never created, so the save fails. The result is then 1, and a warning takes
    // the place of the Done record.
    EXPECT_EQ(ExportPaletteOffsetImage(level, TheaterPalette{}, missing, console.Run()), 1);
    const std::vector<ConsoleRecord> expected = {
        {15, "*Saving L3 TGA file (TheaterL3.tga)...\n"},
        // The message says why the write failed (the system's reason after the name).
        {14, "*Could not write to \"" + JoinPath(missing, "TheaterL3.tga") + "\": No such file or directory\n"}};
    EXPECT_EQ(console.Records(), expected);
}

}  // namespace
}  // namespace kestrel
