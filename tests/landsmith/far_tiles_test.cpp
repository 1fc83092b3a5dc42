#include "landsmith/far_tiles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "child_run.h"
#include "console/console.h"
#include "core/file_system.h"
#include "core/theater_level.h"
#include "formats/dds_image.h"
#include "landsmith/error_numbers.h"
#include "landsmith/far_tile_assembly.h"
#include "support/test_support.h"
#include "support/console_capture.h"

namespace kestrel::landsmith {
namespace {

using kestrel::testing::ChildResult;
using kestrel::testing::HaveProgram;
using kestrel::testing::kNotAFileKinds;
using kestrel::testing::NotAFile;
using kestrel::testing::NotAFileName;
using kestrel::testing::PutNotAFile;
using kestrel::testing::ReadBytes;
using kestrel::testing::RunInChild;
using kestrel::testing::TempFolder;
using kestrel::testing::WriteBytes;

constexpr int32_t kEdge = 32;
// The size of one 16 x 16 entry at 4 bytes a pixel, a quarter of a far tile's area: 16 x 16 x 4 =
// 1024, the same number as the pixels of a far tile.
constexpr size_t kEntryBytes = kEdge * kEdge;
// DXT1 takes half a byte a pixel, so a far tile of 32 x 32 is 512 bytes.
constexpr size_t kDxtBytes = kEdge * kEdge / 2;

// Plain ints, so that differences and sums do not wrap as bytes would.
struct Colour {
    int b, g, r;
};

// Master entry t is one flat colour, different for day and night.
Colour EntryColour(int32_t t, bool night) {
    // The factors are odd, so within 256 entries no two share a value in any channel. Entry 5 is
    // (19, 135, 65) by night and (39, 33, 219) by day, in blue, green, red.
    if (night) return {(t * 37 + 90) % 256, (t * 23 + 20) % 256, (t * 11 + 10) % 256};
    return {(t * 53 + 30) % 256, (t * 97 + 60) % 256, (t * 71 + 120) % 256};
}

std::vector<uint8_t> FlatImage(Colour colour, size_t pixels) {
    std::vector<uint8_t> bytes(pixels * 4);
    for (size_t i = 0; i < pixels; ++i) {
        bytes[4 * i] = static_cast<uint8_t>(colour.b);
        bytes[4 * i + 1] = static_cast<uint8_t>(colour.g);
        bytes[4 * i + 2] = static_cast<uint8_t>(colour.r);
        bytes[4 * i + 3] = 255;
    }
    return bytes;
}

// The entries follow each other without a header, so entry t starts at t x 1024 and a file of 16
// entries ends where entry 16 would begin.
std::vector<uint8_t> MasterFile(int entries, bool night) {
    std::vector<uint8_t> file;
    for (int t = 0; t < entries; ++t) {
        const std::vector<uint8_t> entry = FlatImage(EntryColour(t, night), kEntryBytes / 4);
        file.insert(file.end(), entry.begin(), entry.end());
    }
    return file;
}

// The mean colour of a square of the image.
Colour MeanColour(const BgraImage& image, int x0, int y0, int side) {
    // The square must lie inside the image; nothing is clipped. The division drops the fraction,
    // which the tolerance of ExpectClose absorbs.
    long sum[3] = {0, 0, 0};
    for (int y = y0; y < y0 + side; ++y) {
        for (int x = x0; x < x0 + side; ++x) {
            const uint8_t* p = image.pixels.data() + (static_cast<size_t>(y) * image.width + x) * 4;
            for (int c = 0; c < 3; ++c) sum[c] += p[c];
        }
    }
    const long n = static_cast<long>(side) * side;
    return {static_cast<int>(sum[0] / n), static_cast<int>(sum[1] / n), static_cast<int>(sum[2] / n)};
}

void ExpectClose(Colour actual, Colour expected, const std::string& label) {
    // Flat colours lose at most the 5:6:5 rounding in DXT1.
    EXPECT_NEAR(actual.b, expected.b, 8) << label;
    EXPECT_NEAR(actual.g, expected.g, 8) << label;
    EXPECT_NEAR(actual.r, expected.r, 8) << label;
}

// Far tile k of a Fartiles file (header without magic), decoded.
BgraImage DecodeFarTile(const std::vector<uint8_t>& file, int32_t k) {
    // The far tiles share one header, which describes a single tile, and follow it at 512-byte
    // steps. Putting the magic and that header in front of tile k makes a complete DDS file: tile
    // 3 starts at 124 + 3 x 512 = 1660. The caller checks the file size first, since k is not
    // checked here.
    std::vector<uint8_t> dds(kDdsMagic.begin(), kDdsMagic.end());
    dds.insert(dds.end(), file.begin(), file.begin() + kDdsHeaderSize);
    const size_t start = kDdsHeaderSize + static_cast<size_t>(k) * kDxtBytes;
    dds.insert(dds.end(), file.begin() + static_cast<ptrdiff_t>(start),
               file.begin() + static_cast<ptrdiff_t>(start + kDxtBytes));
    BgraImage image;
    EXPECT_EQ(DecodeDds(dds, image), DdsResult::kOk);
    return image;
}

// Expects the four quadrants of a decoded far tile: t2 and t3 on the first
// rows (north), t0 and t1 below.
void ExpectQuadrants(const BgraImage& tile, Colour c0, Colour c1, Colour c2, Colour c3, const std::string& label) {
    // The image is taken as square. A wrong width ends this function before the quadrants are
    // read, because they would then lie elsewhere or outside the image.
    ASSERT_EQ(tile.width, kEdge);
    const int h = kEdge / 2;
    ExpectClose(MeanColour(tile, 0, 0, h), c2, label + " top left");
    ExpectClose(MeanColour(tile, h, 0, h), c3, label + " top right");
    ExpectClose(MeanColour(tile, 0, h, h), c0, label + " bottom left");
    ExpectClose(MeanColour(tile, h, h, h), c1, label + " bottom right");
}

// A terrain folder with a texture sub-folder and master files of 16 entries.
struct FarTileFixture {
    // Declared first and so destroyed last: the folder outlives the members that name files in it.
    TempFolder folder;
    std::string texture;
    FarTileSettings settings;
    // Filled by Run and kept after it, so that Numbers can read what each pass stored. Index 0 is
    // level 3.
    TheaterLClass levels[3];

    // settings is complete after this but not yet used: a builder is made only in Run, so a test
    // can still change a path or switch on the test tiles.
    FarTileFixture() {
        texture = folder.File("texture");
        std::filesystem::create_directory(texture);
        WriteBytes(folder.File("day.ft"), MasterFile(16, false));
        WriteBytes(folder.File("night.ft"), MasterFile(16, true));
        settings.terrainFolder = folder.Path();
        settings.dayMasterFile = folder.File("day.ft");
        settings.nightMasterFile = folder.File("night.ft");
    }

    // Levels 3, 4 and 5 of a grid gridWidth wide.
    int32_t Run(const std::vector<int32_t>& grid, int32_t gridWidth) {
        FarTileBuilder builder(settings, ConsoleRun());
        if (const int32_t error = builder.Begin()) return error;
        for (int i = 0; i < 3; ++i) {
            levels[i].lod = 3 + i;
            EXPECT_EQ(levels[i].Allocate(gridWidth >> (i + 1)), 0);
            if (const int32_t error = builder.RunPass(levels[i], grid, gridWidth)) return error;
        }
        return builder.Finish();
    }

    std::vector<int32_t> Numbers(int i) const {
        return std::vector<int32_t>(levels[i].tileOffsets.begin(), levels[i].tileOffsets.end());
    }
    std::string TextureFile(const std::string& name) const { return JoinPath(texture, name); }
};

TEST(FarTileAssembly, KeysComeFromTheTwoByTwoSourcePostsAndQuadrantsPutNorthFirst) {
    // A 4 x 4 source grid, value = 10 x row + column.
    std::vector<int32_t> source(16);
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) source[static_cast<size_t>(r * 4 + c)] = 10 * r + c;
    }
    // The arguments after the width are column, row and a base that is subtracted. Column 1, row 0
    // covers source columns 2 and 3 of rows 0 and 1. The third case covers 22, 23, 32 and 33,
    // which less 20 give the same key as the first.
    EXPECT_EQ(FarTileKeyAt(source, 4, 1, 0, 0), (FarTileKey{2, 3, 12, 13}));
    EXPECT_EQ(FarTileKeyAt(source, 4, 0, 1, 0), (FarTileKey{20, 21, 30, 31}));
    EXPECT_EQ(FarTileKeyAt(source, 4, 1, 1, 20), (FarTileKey{2, 3, 12, 13}));

    const int32_t edge = 8;
    std::vector<uint8_t> q[4];
    for (int i = 0; i < 4; ++i) {
        q[i].resize(16 * 4);
        // Gives each byte of the four quadrants its own value, quadrant 2 for instance 128 to 191,
        // so a swapped quadrant, row or channel cannot pass.
        for (size_t p = 0; p < q[i].size(); ++p) q[i][p] = static_cast<uint8_t>(i * 64 + p);
    }
    std::vector<uint8_t> tile(64 * 4, 0xee);
    AssembleFarTile(q[0], q[1], q[2], q[3], edge, tile);
    for (int y = 0; y < edge; ++y) {
        for (int x = 0; x < edge; ++x) {
            // Quadrants 2 and 3 belong in the upper rows. Pixel x 5, y 1 is in quadrant 3 at byte
            // (1 x 4 + 1) x 4 = 20, so its first channel must be 3 x 64 + 20 = 212.
            const int quadrant = (y < 4 ? 2 : 0) + (x < 4 ? 0 : 1);
            const size_t inside = static_cast<size_t>(((y % 4) * 4 + x % 4) * 4);
            for (int c = 0; c < 4; ++c) {
                ASSERT_EQ(tile[static_cast<size_t>((y * edge + x) * 4 + c)], q[quadrant][inside + c])
                    << "x " << x << " y " << y;
            }
        }
    }
}

TEST(FarTileAssembly, TableNumbersKeysByFirstAppearance) {
    FarTileTable table;
    EXPECT_EQ(table.Find({1, 2, 3, 4}), -1);
    EXPECT_EQ(table.Add({1, 2, 3, 4}), 0);
    EXPECT_EQ(table.Add({4, 3, 2, 1}), 1);  // same numbers, other order: a new far tile
    EXPECT_EQ(table.Add({1, 2, 3, 5}), 2);
    EXPECT_EQ(table.Find({1, 2, 3, 4}), 0);
    EXPECT_EQ(table.Find({4, 3, 2, 1}), 1);
    EXPECT_EQ(table.Find({1, 2, 3, 5}), 2);
    EXPECT_EQ(table.KeyAt(1), (FarTileKey{4, 3, 2, 1}));
    EXPECT_EQ(table.Size(), 3);
    // Clear has to empty the lookup as well as the list of keys; otherwise Find would still return
    // a number that KeyAt no longer has.
    table.Clear();
    EXPECT_EQ(table.Size(), 0);
    EXPECT_EQ(table.Find({1, 2, 3, 4}), -1);
}

TEST(FarTilePass, UniformTheaterMakesOneFarTilePerLevel) {
    FarTileFixture fixture;
    ASSERT_EQ(fixture.Run(std::vector<int32_t>(64, 5), 8), 0);
    EXPECT_EQ(fixture.Numbers(0), std::vector<int32_t>(16, 0));
    EXPECT_EQ(fixture.Numbers(1), std::vector<int32_t>(4, 1));
    EXPECT_EQ(fixture.Numbers(2), std::vector<int32_t>(1, 2));

    const DdsHeaderBytes header = FarTileFileHeader(kEdge);
    for (const char* name : {"Fartiles.dds", "FartilesN.dds"}) {
        const std::vector<uint8_t> file = ReadBytes(fixture.TextureFile(name));
        ASSERT_EQ(file.size(), 124u + 3 * 512) << name;
        EXPECT_TRUE(std::equal(header.begin(), header.end(), file.begin())) << name;
        const bool night = name[8] == 'N';
        const Colour five = EntryColour(5, night);
        for (int k = 0; k < 3; ++k) ExpectQuadrants(DecodeFarTile(file, k), five, five, five, five, name);
    }
    // One halved tile each for levels 3 and 4, none for level 5.
    for (const char* name : {"Fartiles_L3.raw", "Fartiles_L3N.raw", "Fartiles_L4.raw", "Fartiles_L4N.raw"}) {
        EXPECT_EQ(ReadBytes(fixture.TextureFile(name)).size(), 1024u) << name;
    }
    EXPECT_FALSE(std::filesystem::exists(fixture.TextureFile("Fartiles_L5.raw")));
    EXPECT_FALSE(std::filesystem::exists(fixture.TextureFile("Fartiles_L5N.raw")));
    EXPECT_FALSE(std::filesystem::exists(JoinPath(fixture.texture, "test")));
}

// An 8 x 8 grid of tile numbers, row 0 first, chosen so that level 3 has
// repeated, permuted and new keys.
const std::vector<int32_t> kPatternGrid = {
    1, 2, 1, 2, 2, 1, 7, 7,  //
    3, 4, 3, 4, 4, 3, 7, 7,  //
    1, 2, 1, 2, 1, 2, 0, 9,  //
    3, 4, 3, 4, 3, 4, 9, 0,  //
    5, 5, 5, 5, 5, 5, 5, 5,  //
    5, 5, 5, 5, 5, 5, 5, 5,  //
    6, 6, 5, 5, 6, 6, 5, 5,  //
    6, 6, 5, 5, 6, 6, 5, 5,  //
};

TEST(FarTilePass, NumbersAcrossLevelsAndQuadrantsMatchTheirSources) {
    FarTileFixture fixture;
    // Must exist before the run, since the progress lines are checked as well as the files.
    ConsoleCapture capture;
    ASSERT_EQ(fixture.Run(kPatternGrid, 8), 0);

    // Level 3 keys in row order: (1,2,3,4) (1,2,3,4) (2,1,4,3) (7,7,7,7) /
    // (1,2,3,4) (1,2,3,4) (1,2,3,4) (0,9,9,0) / (5,...) x4 / (6,6,6,6) (5..) (6..) (5..).
    EXPECT_EQ(fixture.Numbers(0), (std::vector<int32_t>{0, 0, 1, 2, 0, 0, 0, 3, 4, 4, 4, 4, 5, 4, 5, 4}));
    // Level 4 keys: (0,0,0,0) (1,2,0,3) (4,4,5,4) (4,4,5,4), numbered from n3 = 6.
    EXPECT_EQ(fixture.Numbers(1), (std::vector<int32_t>{6, 7, 8, 8}));
    // Level 5: the level-4 numbers less n3 give the key (0,1,2,2).
    EXPECT_EQ(fixture.Numbers(2), (std::vector<int32_t>{9}));

    // The far-tile count of the progress line goes on from n3 at level 4.
    const std::vector<ConsoleRecord>& records = capture.Records();
    // The 7 is the six far tiles of level 3 and the first of level 4; a count started anew for
    // each level would show 1. The record has to match in colour and in each space.
    const auto level4 = std::find(records.begin(), records.end(), ConsoleRecord{13, "  0% (R:   0/  1) - (FT:        7)\r"});
    EXPECT_NE(level4, records.end());
    EXPECT_TRUE(capture.Contains(13, "100% (R:   3/  3) - (FT:        6)\r"));
    // Rows are counted from 0, so level 3 with its four rows ends at 3/3. Level 5 has a single
    // row, and 0/0 must still print as 100% without a division by zero.
    EXPECT_TRUE(capture.Contains(13, "100% (R:   0/  0) - (FT:       10)\r"));

    for (const bool night : {false, true}) {
        const std::vector<uint8_t> file = ReadBytes(fixture.TextureFile(night ? "FartilesN.dds" : "Fartiles.dds"));
        ASSERT_EQ(file.size(), 124u + 10 * 512);
        const auto c = [night](int32_t t) { return EntryColour(t, night); };
        // Level-3 far tile 1 is key (2,1,4,3); far tile 3 is (0,9,9,0).
        ExpectQuadrants(DecodeFarTile(file, 1), c(2), c(1), c(4), c(3), "level 3 tile 1");
        ExpectQuadrants(DecodeFarTile(file, 3), c(0), c(9), c(9), c(0), "level 3 tile 3");
        // Level-4 far tile 8 is made of level-3 far tiles 4, 4, 5, 4: flat
        // tiles of colours 5, 5, 6 and 5.
        ExpectQuadrants(DecodeFarTile(file, 8), c(5), c(5), c(6), c(5), "level 4 tile 8");
        // Level-5 far tile 9: level-4 tiles 6 (flat 1..4 mix), 7, 8, 8; the
        // level-4 tile 8 quadrant shows 5, 5, 6, 5 shrunk to a quarter.
        const BgraImage last = DecodeFarTile(file, 9);
        // The upper right quadrant of far tile 9 is level-4 tile 8 at half size, so each of that
        // tile's own quadrants is 8 pixels wide here. Its upper left one, colour 6, starts at x
        // 16, y 0; its lower right one, colour 5, at x 24, y 8.
        ExpectClose(MeanColour(last, 16, 0, 8), c(6), "level 5 top right, its north-west");
        ExpectClose(MeanColour(last, 24, 8, 8), c(5), "level 5 top right, its south-east");
    }
}

TEST(FarTilePass, TestTilesAreWrittenOnlyWhenAskedAndIntoAnExistingFolder) {
    FarTileFixture fixture;
    fixture.settings.writeTestTiles = true;
    ASSERT_EQ(fixture.Run(std::vector<int32_t>(64, 5), 8), 0);  // no test folder: skipped silently
    EXPECT_FALSE(std::filesystem::exists(JoinPath(fixture.texture, "test")));

    std::filesystem::create_directory(JoinPath(fixture.texture, "test"));
    // The second run uses the same fixture and replaces the output of the first. The comparison
    // with Fartiles.dds below depends on that, as it looks for the pattern's far tile 3.
    ASSERT_EQ(fixture.Run(kPatternGrid, 8), 0);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(JoinPath(fixture.texture, "test"))) {
        names.push_back(entry.path().filename().string());
    }
    // directory_iterator gives no particular order, and binary_search needs a sorted range.
    std::sort(names.begin(), names.end());
    // Ten far tiles, each by day and, with an N in front, by night. A name is the level and the
    // key, with the key of level 4 or 5 less the first number of the level below: level 5 is
    // 0-1-2-2 and not 6-7-8-8.
    EXPECT_EQ(names.size(), 20u);
    for (const char* name : {"3_1-2-3-4.dds", "N3_1-2-3-4.dds", "3_0-9-9-0.dds", "4_1-2-0-3.dds", "N4_4-4-5-4.dds",
                             "5_0-1-2-2.dds", "N5_0-1-2-2.dds"}) {
        EXPECT_TRUE(std::binary_search(names.begin(), names.end(), name)) << name;
    }

    // A test tile is a complete DDS file of the same far tile.
    const std::string path = JoinPath(fixture.texture, "test/3_0-9-9-0.dds");
    const std::vector<uint8_t> test = ReadBytes(path);
    const std::vector<uint8_t> all = ReadBytes(fixture.TextureFile("Fartiles.dds"));
    // Magic, header and one tile make 640 bytes. The tile data start at 128 here, but at 124 + 3 x
    // 512 in the shared file, which has no magic.
    ASSERT_EQ(test.size(), 4u + 124 + 512);
    EXPECT_TRUE(std::equal(kDdsMagic.begin(), kDdsMagic.end(), test.begin()));
    EXPECT_TRUE(std::equal(all.begin(), all.begin() + 124, test.begin() + 4));
    EXPECT_TRUE(std::equal(all.begin() + 124 + 3 * 512, all.begin() + 124 + 4 * 512, test.begin() + 128));

    // And another decoder reads it the same way.
    if (!HaveProgram("nvdecompress")) GTEST_SKIP() << "nvdecompress is not installed";
    ASSERT_EQ(std::system(("nvdecompress '" + path + "' > /dev/null 2>&1").c_str()), 0);
    const std::vector<uint8_t> tga = ReadBytes(JoinPath(fixture.texture, "test/3_0-9-9-0.tga"));
    ASSERT_GE(tga.size(), 18u);
    const int bytesPerPixel = tga[16] / 8;
    ASSERT_EQ(tga.size(), 18u + tga[0] + 32 * 32 * static_cast<size_t>(bytesPerPixel));
    BgraImage decoded{32, 32, std::vector<uint8_t>(32 * 32 * 4)};
    // nvdecompress may write either row order and 3 or 4 bytes a pixel, so both are taken from the
    // TARGA header. Read from the wrong end, the tile would show its south quadrants at the top.
    const bool bottomUp = (tga[17] & 0x20) == 0;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const uint8_t* p = tga.data() + 18 + tga[0] + ((bottomUp ? 31 - y : y) * 32 + x) * bytesPerPixel;
            // Copies the colours only; alpha stays 0 in the copy, and the mean colours do not look
            // at it.
            std::copy(p, p + 3, decoded.pixels.begin() + (y * 32 + x) * 4);
        }
    }
    ExpectQuadrants(decoded, EntryColour(0, false), EntryColour(9, false), EntryColour(9, false), EntryColour(0, false),
                    "nvdecompress");
}

TEST(FarTilePass, LeftoverIntermediateFilesDoNotShiftTheEntries) {
    FarTileFixture clean;
    ASSERT_EQ(clean.Run(kPatternGrid, 8), 0);
    FarTileFixture interrupted;
    for (const char* name : {"Fartiles_L3.raw", "Fartiles_L3N.raw", "Fartiles_L4.raw", "Fartiles_L4N.raw"}) {
        // 3000 bytes are not a multiple of the 1024-byte entries. If the pass appended to these
        // files or kept their tail, entries would be read from the wrong place and the far tiles
        // would differ from the clean run.
        WriteBytes(interrupted.TextureFile(name), std::vector<uint8_t>(3000, 0x77));
    }
    ASSERT_EQ(interrupted.Run(kPatternGrid, 8), 0);
    EXPECT_EQ(ReadBytes(interrupted.TextureFile("Fartiles.dds")), ReadBytes(clean.TextureFile("Fartiles.dds")));
    EXPECT_EQ(ReadBytes(interrupted.TextureFile("FartilesN.dds")), ReadBytes(clean.TextureFile("FartilesN.dds")));
    // The six far tiles of level 3 and nothing else, so the old content is gone and not just
    // overwritten at the front.
    EXPECT_EQ(ReadBytes(interrupted.TextureFile("Fartiles_L3.raw")).size(), 6u * 1024);

    // Takes the terrain folder, as the settings do, and finds the texture folder below it.
    DeleteIntermediateFiles(interrupted.folder.Path());
    for (const char* name : {"Fartiles_L3.raw", "Fartiles_L3N.raw", "Fartiles_L4.raw", "Fartiles_L4N.raw"}) {
        EXPECT_FALSE(std::filesystem::exists(interrupted.TextureFile(name))) << name;
    }
}

TEST(FarTilePass, FilesThatFailStopThePassWithAMessage) {
    {
        FarTileFixture fixture;
        // The day file is still good, so this also shows that both master files are opened before
        // an output file is created.
        fixture.settings.nightMasterFile = fixture.folder.File("missing.ft");
        ConsoleCapture capture;
        EXPECT_EQ(fixture.Run(kPatternGrid, 8), kErrorOutputFile);
        EXPECT_TRUE(capture.Contains(12, "*ERROR: Could not open '" + fixture.folder.File("missing.ft") + "'.\n"));
        // Nothing replaced an old far-tile file.
        EXPECT_FALSE(std::filesystem::exists(fixture.TextureFile("Fartiles.dds")));
    }
    {
        FarTileFixture fixture;
        std::vector<int32_t> grid = kPatternGrid;
        // Post 40 is row 5, column 0 of the grid. The master files have entries 0 to 15, so
        // reading entry 16 meets the end of the file; the day file is read first and is the one
        // named.
        grid[40] = 16;  // one past the last master entry
        ConsoleCapture capture;
        EXPECT_EQ(fixture.Run(grid, 8), kErrorOutputFile);
        EXPECT_TRUE(capture.Contains(12, "*ERROR: Could not read entry 16 of '" + fixture.folder.File("day.ft") + "'.\n"));
    }
    {
        // The message now ends with the system's reason.
        FarTileFixture fixture;
        // A folder with the name of an intermediate file cannot be opened for writing, even by a
        // privileged user, and gives the known reason EISDIR.
        std::filesystem::create_directory(fixture.TextureFile("Fartiles_L4N.raw"));
        ConsoleCapture capture;
        EXPECT_EQ(fixture.Run(kPatternGrid, 8), kErrorOutputFile);
        EXPECT_TRUE(capture.Contains(12, "*ERROR: Could not create '" + fixture.TextureFile("Fartiles_L4N.raw") +
                                             "': " + std::strerror(EISDIR) + ".\n"))
            << capture.Text();
        EXPECT_FALSE(std::filesystem::exists(fixture.TextureFile("FartilesN.dds")));
    }
}

TEST(FarTilePass, WriteFailuresSayWhy) {
    if (!kestrel::testing::kChildFileSizeLimits) {
        GTEST_SKIP() << "no per-process file size limit here (a POSIX resource limit) to make a write fail with a known reason";
    }
    FarTileFixture fixture;
    // Level 3 makes 6 far tiles, 6 KiB in each intermediate file: beyond a
    // file size limit of 4 KiB the write fails with EFBIG.
    const ChildResult run = RunInChild([&] { return fixture.Run(kPatternGrid, 8); }, {.fileSizeBytes = 4096});
    ASSERT_TRUE(run.finished) << run.Describe();
    EXPECT_EQ(run.value, kErrorOutputFile);
    // Four halved tiles of 1024 bytes fill the limit and level 3 needs six. The child ignores the
    // signal that would otherwise end it at the limit, so the write returns EFBIG and the message
    // can be printed.
    EXPECT_TRUE(run.Contains(12, "*ERROR: Could not write '" + fixture.TextureFile("Fartiles_L3.raw") + "': " +
                                     std::strerror(EFBIG) + ".\n"))
        << run.Describe();
    EXPECT_FALSE(std::filesystem::exists(fixture.TextureFile("Fartiles.dds")));
}

// A master file that is a folder, a pipe or a device is not opened: the pass
// neither waits on the pipe nor reads the device.
TEST(FarTilePass, MasterFilesThatAreNotRegularFilesAreNotOpened) {
    // Day and night take turns as the bad file while the other stays good, so that each of the two
    // opens is tested by itself.
    for (const bool night : {false, true}) {
        for (const NotAFile kind : kNotAFileKinds) {
            FarTileFixture fixture;
            // A reference into the settings: the assignment below is what makes the pass use the
            // path that PutNotAFile returned.
            std::string& masterFile = night ? fixture.settings.nightMasterFile : fixture.settings.dayMasterFile;
            const std::string master = PutNotAFile(masterFile, kind);
            ASSERT_FALSE(master.empty());
            masterFile = master;
            const ChildResult run = RunInChild([&] { return fixture.Run(kPatternGrid, 8); });
            // Comes before the checks of value and messages, which mean nothing if the child was
            // ended by its alarm while waiting on a pipe.
            ASSERT_TRUE(run.finished) << NotAFileName(kind) << ": " << run.Describe();
            EXPECT_EQ(run.value, kErrorOutputFile) << NotAFileName(kind);
            EXPECT_TRUE(run.Contains(12, "*ERROR: Could not open '" + master + "'.\n")) << run.Describe();
            EXPECT_FALSE(std::filesystem::exists(fixture.TextureFile("Fartiles.dds"))) << NotAFileName(kind);
        }
    }
}

}  // namespace
}  // namespace kestrel::landsmith
