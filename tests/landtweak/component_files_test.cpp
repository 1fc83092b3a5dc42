#include "landtweak/component_files.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "console/console.h"
#include "core/file_system.h"
#include "core/raw_grid_file.h"
#include "core/theater_level.h"
#include "formats/raw_grid.h"
#include "support/test_platform.h"
#include "support/test_support.h"
#include "support/console_capture.h"

namespace kestrel::landtweak {
namespace {

using kestrel::testing::ReadBytes;
using kestrel::testing::TempFolder;
using kestrel::testing::WriteBytes;

// With 16 by 16 posts, r * 16 + c takes each byte value from 0 to 255 exactly once. A different
// width would break that and also the sizes and percentages written out in the tests.
constexpr int32_t kWidth = 16;
// Shows up as "L2" in messages and as the last character of file names, so the literal texts below
// depend on it.
constexpr int kLod = 2;

// The export test uses one index for this array and for its list of messages, up to
// kComponentCount. The order and length of both must stay in step.
const Component kAllComponents[] = {Component::kTiles, Component::kElevations, Component::kPalette,
                                    Component::kTheta, Component::kPhi,        Component::kThetaPhi};

// A level whose five values differ from post to post and use every byte.
void FillLevel(TheaterLClass& level) {
    // A fatal check leaves only this function, which is why it returns void. The calling test goes
    // on after a failure here.
    ASSERT_EQ(level.Allocate(kWidth), 0);
    level.lod = kLod;
    for (int r = 0; r < kWidth; ++r) {
        for (int c = 0; c < kWidth; ++c) {
            TerrainPost post;
            // Runs from -70000 to 1430150, so there are negative values and values that need more
            // than 16 bits. An export that dropped the upper bytes or the sign would be noticed.
            post.tileOffset = -70000 + 100003 * r + 7 * c;
            // Stays within 16 bits, from -29982 to 29988. Swapping row and column changes the
            // value: row 1, column 0 gives 2002, while row 0, column 1 gives -1996.
            post.elevation = static_cast<int16_t>((r - c) * 1999 + 3);
            post.paletteOffset = static_cast<uint8_t>(r * 16 + c);
            // Mirrors the palette value. The two add up to 255, an odd number, so they are never
            // equal, and mixing up the two arrays shows at every post.
            post.normalTheta = static_cast<uint8_t>(255 - r * 16 - c);
            post.normalPhi = static_cast<uint8_t>((r * 3 + c) & 63);
            level.SetPost(r, c, post);
        }
    }
}

// The expected bytes of a component file, built post by post.
std::vector<uint8_t> ExpectedFile(const TheaterLClass& level, Component component) {
    // Posts are taken row by row, and the values are split into bytes by hand, so the result
    // doesn't depend on the byte order of the machine running the test.
    std::vector<uint8_t> bytes;
    for (int r = 0; r < kWidth; ++r) {
        for (int c = 0; c < kWidth; ++c) {
            const TerrainPost post = level.PostAt(r, c);
            // Unsigned copies make the right shifts below well defined for negative values too.
            const auto tile = static_cast<uint32_t>(post.tileOffset);
            const auto height = static_cast<uint16_t>(post.elevation);
            switch (component) {
                case Component::kTiles:
                    // Low byte first: the first post, -70000, is 0xFFFEEE90 and is written as 90
                    // EE FE FF.
                    for (int b = 0; b < 4; ++b) bytes.push_back(static_cast<uint8_t>(tile >> (8 * b)));
                    break;
                case Component::kElevations:
                    bytes.push_back(static_cast<uint8_t>(height));
                    bytes.push_back(static_cast<uint8_t>(height >> 8));
                    break;
                case Component::kPalette: bytes.push_back(post.paletteOffset); break;
                case Component::kTheta: bytes.push_back(post.normalTheta); break;
                case Component::kPhi: bytes.push_back(post.normalPhi); break;
                // The two angles alternate post by post; the file is not a theta block followed by
                // a phi block.
                case Component::kThetaPhi:
                    bytes.push_back(post.normalTheta);
                    bytes.push_back(post.normalPhi);
                    break;
            }
        }
    }
    return bytes;
}

bool SamePosts(const TheaterLClass& a, const TheaterLClass& b) {
    // The widths are compared first, so the loops never ask b for a post outside its grid.
    if (a.mapWidth != b.mapWidth) return false;
    for (int r = 0; r < a.mapWidth; ++r) {
        for (int c = 0; c < a.mapWidth; ++c) {
            if (!(a.PostAt(r, c) == b.PostAt(r, c))) return false;
        }
    }
    return true;
}

TEST(ComponentFiles, NamesAndSizes) {
    EXPECT_EQ(ComponentFileName(Component::kTiles, 0), "Theater.t0");
    EXPECT_EQ(ComponentFileName(Component::kElevations, 5), "Theater.e5");
    EXPECT_EQ(ComponentFileName(Component::kPalette, 1), "Theater.p1");
    EXPECT_EQ(ComponentFileName(Component::kTheta, 2), "Theater.1x2");
    EXPECT_EQ(ComponentFileName(Component::kPhi, 3), "Theater.2x3");
    EXPECT_EQ(ComponentFileName(Component::kThetaPhi, 4), "Theater.xx4");
    // Bytes per post times the width squared: 2 * 1024 * 1024 = 2097152 here, and 4 * 4096 * 4096
    // = 67108864 for the tiles.
    EXPECT_EQ(ComponentFileBytes(Component::kThetaPhi, 1024), 2097152);
    EXPECT_EQ(ComponentFileBytes(Component::kTiles, 4096), 67108864);

    // The width check truncates the single-precision root.
    EXPECT_EQ(ComponentWidthForSize(Component::kPalette, 16 * 16 + 1), 16);
    // The root of 255 is about 15.97 and is cut to 15, so a file one byte short doesn't pass as 16
    // wide.
    EXPECT_EQ(ComponentWidthForSize(Component::kPalette, 16 * 16 - 1), 15);
    EXPECT_EQ(ComponentWidthForSize(Component::kTiles, 4 * 17 * 17), 17);
    // Three bytes too many don't make another four-byte value, so the width stays 16.
    EXPECT_EQ(ComponentWidthForSize(Component::kTiles, 4 * 16 * 16 + 3), 16);
    EXPECT_EQ(ComponentWidthForSize(Component::kElevations, 2 * 16 * 16 - 1), 15);
    // A negative size gives width 0 instead of the root of a negative number.
    EXPECT_EQ(ComponentWidthForSize(Component::kPalette, -1), 0);
    // Single precision rounds 8192^2 - 1 up, so this size passes the width
    // check of an 8192-wide level; the import then refuses it as short.
    EXPECT_EQ(ComponentWidthForSize(Component::kPalette, int64_t{8192} * 8192 - 1), 8192);
}

TEST(ComponentFiles, ExportWritesEachComponentInGridOrder) {
    TempFolder folder;
    TheaterLClass level;
    FillLevel(level);
    const char* messages[] = {
        "*Saving L2 Tile Offset file (Theater.t2)...\n",
        "*Saving L2 Elevation file (Theater.e2)...\n",
        "*Saving L2 Palette Offset file (Theater.p2)...\n",
        "*Saving L2 Normal theta (X1) file (Theater.1x2)...\n",
        "*Saving L2 Normal phi (X2) file (Theater.2x2)...\n",
        "*Saving L2 Normal theta-phi combined file (Theater.xx2)...\n",
    };
    for (int i = 0; i < kComponentCount; ++i) {
        const Component component = kAllComponents[i];
        SCOPED_TRACE(messages[i]);
        ConsoleCapture capture;
        // A new capture for each component keeps the record counts below free of the previous
        // component's lines.
        EXPECT_EQ(ExportComponent(level, component, folder.Path(), capture.Run()), 0);
        EXPECT_EQ(ReadBytes(folder.File(ComponentFileName(component, kLod))), ExpectedFile(level, component));
        const auto& records = capture.Records();
        ASSERT_GE(records.size(), 2u);
        EXPECT_EQ(records.front(), (ConsoleRecord{kAttrHeading, messages[i]}));
        EXPECT_EQ(records.back(), (ConsoleRecord{kAttrDone, "*Done\n"}));
        if (component == Component::kThetaPhi) {
            // One percentage per row, ceil(100 r / (W - 1)), in white.
            ASSERT_EQ(records.size(), 2u + kWidth);
            EXPECT_EQ(records[1], (ConsoleRecord{kAttrHeading, "  0%\r"}));
            EXPECT_EQ(records[2], (ConsoleRecord{kAttrHeading, "  7%\r"}));
            EXPECT_EQ(records[kWidth], (ConsoleRecord{kAttrHeading, "100%\r"}));
        } else {
            EXPECT_EQ(records.size(), 2u);
        }
    }
    // Exporting only reads the level. A set flag would claim changes that nobody made.
    EXPECT_FALSE(level.modified);
}

TEST(ComponentFiles, ExportReplacesAnOldFileOrReportsIt) {
    TempFolder folder;
    TheaterLClass level;
    FillLevel(level);
    // The old file differs in case from the name the export uses, Theater.p2, and is only 3 bytes
    // long. The export must take over this file and replace its whole content with the 256 new
    // bytes.
    WriteBytes(folder.File("theater.P2"), std::vector<uint8_t>(3, 9));
    ConsoleCapture capture;
    EXPECT_EQ(ExportComponent(level, Component::kPalette, folder.Path(), capture.Run()), 0);
    EXPECT_EQ(ReadBytes(folder.File("theater.P2")), ExpectedFile(level, Component::kPalette));

    // This folder is never created, so the export can't write. It must report one problem and must
    // not print the closing line.
    const std::string missing = folder.File("missing");
    capture.Clear();
    EXPECT_EQ(ExportComponent(level, Component::kTiles, missing, capture.Run()), kOneProblem);
    // The message says why the write failed (the system's reason after the name).
    EXPECT_TRUE(capture.Contains(kAttrWarning, "*Could not write to \"" + JoinPath(missing, "Theater.t2") + "\": No such file or directory\n"));
    EXPECT_FALSE(capture.Contains(kAttrDone, "*Done\n"));
    // One entry is left, the palette file. This rules out a second file with the other spelling,
    // as well as a "missing" folder made by the failed export.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 1);
}

TEST(ComponentFiles, ImportRestoresEveryComponent) {
    TempFolder folder;
    TheaterLClass original;
    FillLevel(original);
    {
        ConsoleCapture quiet;
        for (const Component component : kAllComponents) ASSERT_EQ(ExportComponent(original, component, folder.Path(), quiet.Run()), 0);
    }
    for (const Component component : kAllComponents) {
        SCOPED_TRACE(ComponentFileName(component, kLod));
        TheaterLClass level;
        ASSERT_EQ(level.Allocate(kWidth), 0);
        level.lod = kLod;
        ConsoleCapture capture;
        EXPECT_EQ(ImportComponent(level, component, folder.Path(), capture.Run()), 0);
        EXPECT_TRUE(level.modified);
        EXPECT_EQ(capture.Records().back(), (ConsoleRecord{kAttrDone, "*Done\n"}));
        for (int r = 0; r < kWidth; ++r) {
            for (int c = 0; c < kWidth; ++c) {
                const TerrainPost got = level.PostAt(r, c);
                const TerrainPost want = original.PostAt(r, c);
                const bool tiles = component == Component::kTiles;
                const bool heights = component == Component::kElevations;
                const bool palette = component == Component::kPalette;
                const bool theta = component == Component::kTheta || component == Component::kThetaPhi;
                const bool phi = component == Component::kPhi || component == Component::kThetaPhi;
                ASSERT_EQ(got.tileOffset, tiles ? want.tileOffset : 0);
                ASSERT_EQ(got.elevation, heights ? want.elevation : 0);
                ASSERT_EQ(got.paletteOffset, palette ? want.paletteOffset : 0);
                ASSERT_EQ(got.normalTheta, theta ? want.normalTheta : 0);
                ASSERT_EQ(got.normalPhi, phi ? want.normalPhi : 0);
            }
        }
    }
}

TEST(ComponentFiles, ImportMessagesAndProgress) {
    TempFolder folder;
    TheaterLClass level;
    FillLevel(level);
    ConsoleCapture capture;
    ASSERT_EQ(ExportComponent(level, Component::kThetaPhi, folder.Path(), capture.Run()), 0);
    capture.Clear();
    ASSERT_EQ(ImportComponent(level, Component::kThetaPhi, folder.Path(), capture.Run()), 0);
    const auto& records = capture.Records();
    ASSERT_EQ(records.size(), 2u + kWidth);
    EXPECT_EQ(records[0],
              (ConsoleRecord{kAttrHeading, "*Reading L2 Normal theta-phi combined file (Theater.xx2)...\n"}));
    // ceil(100 r / W), in magenta.
    EXPECT_EQ(records[1], (ConsoleRecord{kAttrProgress, "  0%\r"}));
    EXPECT_EQ(records[2], (ConsoleRecord{kAttrProgress, "  7%\r"}));
    EXPECT_EQ(records[kWidth], (ConsoleRecord{kAttrProgress, " 94%\r"}));
    EXPECT_EQ(records.back(), (ConsoleRecord{kAttrDone, "*Done\n"}));
}

TEST(ComponentFiles, ImportRefusesMissingAndWrongSizedFiles) {
    struct Case {
        const char* name;
        Component component;
        int64_t size;  // -1: no file; -2: a folder of that name; -3: a named pipe
        const char* message;
    };
    // Something that is there but is not a regular file is never read (a
    // pipe would make the read wait for ever), and the message says so.
    const std::vector<Case> cases = {
        {"missing", Component::kElevations, -1, "*File %s couldn't be found.\n"},
        {"a folder", Component::kPalette, -2, "*Could not read %s: not a regular file.\n"},
        {"a named pipe", Component::kTiles, -3, "*Could not read %s: not a regular file.\n"},
        {"one row too wide", Component::kTiles, 4 * 17 * 17, "*The size of %s is not correct.\n"},
        {"one byte short", Component::kElevations, 2 * 16 * 16 - 1, "*The size of %s is not correct.\n"},
        {"empty", Component::kTheta, 0, "*The size of %s is not correct.\n"},
        {"half", Component::kThetaPhi, 16 * 16, "*The size of %s is not correct.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        std::string path = folder.File(ComponentFileName(c.component, kLod));
        if (c.size == -2 || c.size == -3) {
            // Where pipes have a namespace of their own (Windows), the pipe's
            // own folder is the one imported from.
            path = kestrel::testing::PutNotAFile(path, c.size == -2 ? kestrel::testing::NotAFile::kFolder
                                                                     : kestrel::testing::NotAFile::kPipe);
            ASSERT_FALSE(path.empty());
        }
        if (c.size >= 0) WriteBytes(path, std::vector<uint8_t>(static_cast<size_t>(c.size), 0x5a));
        const std::string importFolder = path.substr(0, path.find_last_of("/\\"));
        TheaterLClass level;
        FillLevel(level);
        TheaterLClass untouched;
        FillLevel(untouched);
        ConsoleCapture capture;
        EXPECT_EQ(ImportComponent(level, c.component, importFolder, capture.Run()), kOneProblem);
        char expected[512];
        std::snprintf(expected, sizeof expected, c.message, path.c_str());
        EXPECT_TRUE(capture.Contains(kAttrError, expected)) << capture.Text();
        EXPECT_FALSE(level.modified);
        EXPECT_TRUE(SamePosts(level, untouched));
    }
}

TEST(ComponentFiles, ImportIgnoresBytesBeyondTheGrid) {
    TempFolder folder;
    std::vector<uint8_t> bytes(16 * 16 + 1);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
    WriteBytes(folder.File("Theater.p2"), bytes);
    TheaterLClass level;
    FillLevel(level);
    ConsoleCapture capture;
    ASSERT_EQ(ImportComponent(level, Component::kPalette, folder.Path(), capture.Run()), 0);
    EXPECT_TRUE(std::equal(level.paletteOffsets.begin(), level.paletteOffsets.end(), bytes.begin()));
}

TEST(ComponentFiles, ImportRefusesAFileThatEndsEarly) {
    const std::string shortFile = kestrel::testing::FileShorterThanItsSize(4096);
    if (shortFile.empty()) GTEST_SKIP() << "no file here reports more bytes than it holds";
    TempFolder folder;
    const std::string path = folder.File("Theater.p0");
    std::filesystem::create_symlink(shortFile, path);
    TheaterLClass level;
    ASSERT_EQ(level.Allocate(64), 0);
    level.lod = 0;
    std::fill(level.paletteOffsets.begin(), level.paletteOffsets.end(), 0x33);
    ConsoleCapture capture;
    EXPECT_EQ(ImportComponent(level, Component::kPalette, folder.Path(), capture.Run()), kOneProblem);
    EXPECT_TRUE(capture.Contains(kAttrError, "*Could not read all of " + path + ".\n")) << capture.Text();
    EXPECT_FALSE(level.modified);
    EXPECT_TRUE(std::all_of(level.paletteOffsets.begin(), level.paletteOffsets.end(), [](uint8_t v) { return v == 0x33; }));

    ElevationGrid grid;
    EXPECT_EQ(ReadElevationFile(path, grid, capture.Run()), ElevationFileResult::kReadFailed);
    EXPECT_EQ(grid.width, 0);
    EXPECT_TRUE(grid.values.empty());
}

// A level without posts takes an empty file of every component, without
// touching memory (UBSan caught a copy through the empty arrays' null).
TEST(ComponentFiles, ALevelWithoutPostsTakesEmptyFiles) {
    TempFolder folder;
    TheaterLClass level;
    ASSERT_EQ(level.Allocate(0), 0);
    level.lod = kLod;
    ConsoleCapture capture;
    for (const Component component : kAllComponents) {
        WriteBytes(folder.File(ComponentFileName(component, kLod)), {});
        level.modified = false;
        EXPECT_EQ(ImportComponent(level, component, folder.Path(), capture.Run()), 0) << ComponentFileName(component, kLod);
        EXPECT_TRUE(level.modified);
    }
    EXPECT_EQ(level.mapWidth, 0);
}

// The exact integer square root up to the largest sizes, where the square of
// the next width no longer fits in 64 bits (that overflow made the width
// search run on almost without end).
TEST(ElevationFile, GridWidthOfTheLargestSizes) {
    // INT64_MAX / 2 is 2^62 - 1, whose root lies just below 2^31, so the exact answer is INT32_MAX
    // without any clamping. A double would round that quotient up to 2^62 and give one too many.
    // The last two rows differ by one byte, on either side of a perfect square.
    const struct {
        int64_t size;
        int32_t elementBytes;
        int32_t width;
    } rows[] = {
        {INT64_MAX, 1, INT32_MAX},                       // 3037000499, clamped
        {9223372030926249001, 1, INT32_MAX},              // 3037000499 squared
        {INT64_MAX, 2, INT32_MAX},
        {INT64_MAX, 4, 1518500249},
        {INT64_MAX, 8, 1073741823},
        {4611686014132420609, 1, INT32_MAX},              // INT32_MAX squared
        {4611686014132420608, 1, INT32_MAX - 1},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(RawGridWidthForSize(row.size, row.elementBytes), row.width) << row.size << " / " << row.elementBytes;
    }
}

TEST(ElevationFile, WidthFromTheSizeAndLittleEndianValues) {
    TempFolder folder;
    std::vector<uint8_t> bytes(2 * 20 * 20 + 7, 0xee);
    for (int i = 0; i < 20 * 20; ++i) {
        const auto v = static_cast<uint16_t>(static_cast<int16_t>(i * 150 - 30000));
        bytes[2 * i] = static_cast<uint8_t>(v);
        bytes[2 * i + 1] = static_cast<uint8_t>(v >> 8);
    }
    WriteBytes(folder.File("grid.raw"), bytes);
    ConsoleCapture capture;
    ElevationGrid grid;
    ASSERT_EQ(ReadElevationFile(folder.File("grid.raw"), grid, capture.Run()), ElevationFileResult::kRead);
    EXPECT_EQ(grid.width, 20);
    ASSERT_EQ(grid.values.size(), 400u);
    for (int i = 0; i < 400; ++i) ASSERT_EQ(grid.values[i], static_cast<int16_t>(i * 150 - 30000));
    EXPECT_EQ(capture.Records(), (std::vector<ConsoleRecord>{
                                     {kAttrReading, "Reading Elevation Data file (MapWidth 20)...\n"},
                                     {kAttrDone, "Done\n"},
                                 }));
}

TEST(ElevationFile, MissingFileIsAnEmptyGrid) {
    TempFolder folder;
    ConsoleCapture capture;
    ElevationGrid grid;
    grid.width = 5;
    EXPECT_EQ(ReadElevationFile(folder.File("none.raw"), grid, capture.Run()), ElevationFileResult::kRead);
    EXPECT_EQ(grid.width, 0);
    EXPECT_TRUE(capture.Contains(kAttrReading, "Reading Elevation Data file (MapWidth 0)...\n"));
}

}  // namespace
}  // namespace kestrel::landtweak
