#include "landtweak/image_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "console/console.h"
#include "core/file_system.h"
#include "core/tga_image.h"
#include "core/theater_level.h"
#include "landtweak/landtweak_main.h"
#include "support/test_platform.h"
#include "support/test_support.h"
#include "tools/recolour_image.h"
#include "tools/theater_generator.h"
#include "support/console_capture.h"

namespace kestrel::landtweak {
namespace {

using testing::ReadBytes;
using testing::TempFolder;
using testing::WriteBytes;

// A 4-segment theater: levels 0 to 4 are 256 to 16 posts wide, level 5 (8
// posts) cannot be stored, so every run warns about it and skips it.
constexpr int kSegments = 4;
// Bound of the loops over levels. Going up to level 5 would look for files that this theater does
// not have.
constexpr int kStoredLevels = 5;
// 4 segments of 64 posts make level 0 256 wide, and 256 >> 2 = 64. An image must have this side to
// be imported, whichever levels are selected.
constexpr int32_t kLevel2Width = 64;

// Besides the paths, the fixture offers a test image with a predictable pattern and the
// Theater.map that importing it should produce, so tests can compare whole files.
class ImageCommands : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(Terrain());
        std::filesystem::create_directories(Out());
        // The values {kSegments, 5} come back in the FillSampleLevel calls below, which rebuild a
        // level as it was before the run; the two must agree.
        ASSERT_EQ(GenerateSampleTheater(Terrain(), {kSegments, 5}), 0);
        // The copies have to be taken after generating and before the first run, since they stand
        // for the untouched state.
        originalMap = ReadBytes(MapPath());
        for (int lod = 0; lod < kStoredLevels; ++lod) originalLevels.push_back(LevelBytes(lod));
    }

    std::string Terrain() const { return folder.File("terrain"); }
    std::string Out() const { return folder.File("out"); }
    std::string MapPath() const { return JoinPath(Terrain(), "Theater.map"); }
    std::string LevelPath(int lod) const { return JoinPath(Terrain(), "Theater.L" + std::to_string(lod)); }
    std::vector<uint8_t> LevelBytes(int lod) const { return ReadBytes(LevelPath(lod)); }

    // Loads a level from disk, so what the tests see is what the run really saved. Level number
    // and both paths must be set before Load.
    void LoadLevel(TheaterLClass& level, int lod) const {
        level.lod = lod;
        level.lFilePath = LevelPath(lod);
        level.oFilePath = JoinPath(Terrain(), "Theater.O" + std::to_string(lod));
        ConsoleCapture quiet;
        ASSERT_EQ(level.Load(), 0);
    }

    // An indexed image of side x side whose pixel (r, c) is (r * 5 + c * 3) & 0xff
    // and whose palette entry i is (i, 255 - i, i / 2).
    std::string WriteImage(const std::string& name, int side) const {
        TGAImageClass image;
        EXPECT_EQ(image.Create(side), 0);
        for (int i = 0; i < 256; ++i) {
            image.palette[4 * i] = static_cast<uint8_t>(i);
            image.palette[4 * i + 1] = static_cast<uint8_t>(255 - i);
            image.palette[4 * i + 2] = static_cast<uint8_t>(i / 2);
            // Deliberately not 255: an import has to write 255 as the fourth byte on its own, and
            // a plain copy of the image's palette would leave 0 in the map.
            image.palette[4 * i + 3] = 0;
        }
        for (int r = 0; r < side; ++r) {
            // The cast keeps the low 8 bits: pixel (63, 63) is 315 + 189 = 504, stored as 248.
            for (int c = 0; c < side; ++c) image.pixels[r * side + c] = static_cast<uint8_t>(r * 5 + c * 3);
        }
        const std::string path = folder.File(name);
        EXPECT_EQ(image.Save(path), 0);
        return path;
    }

    // Must stay the same formula as in WriteImage, because tests use it to predict the palette
    // offset a post receives.
    static uint8_t ImagePixel(int r, int c) { return static_cast<uint8_t>(r * 5 + c * 3); }

    // The Theater.map expected after importing a WriteImage file: the original bytes with the
    // palette replaced. It starts at byte 28 with 4 bytes an entry, so 256 entries end just before
    // byte 1052. The three colour bytes keep the image's order and the fourth is 255.
    std::vector<uint8_t> MapWithImagePalette() const {
        std::vector<uint8_t> map = originalMap;
        for (int i = 0; i < 256; ++i) {
            map[28 + 4 * i] = static_cast<uint8_t>(i);
            map[28 + 4 * i + 1] = static_cast<uint8_t>(255 - i);
            map[28 + 4 * i + 2] = static_cast<uint8_t>(i / 2);
            map[28 + 4 * i + 3] = 255;
        }
        return map;
    }

    // Adds nothing to the arguments, so each test has to pass the "%" terrain folder itself.
    int Run(const std::vector<std::string>& arguments) { return RunLandtweak(arguments); }

    TempFolder folder;
    std::vector<uint8_t> originalMap;
    std::vector<std::vector<uint8_t>> originalLevels;
};

TEST_F(ImageCommands, ImportSpreadsALevelTwoImageOverEveryLevelAndWritesItsPalette) {
    const std::string image = WriteImage("paint.tga", kLevel2Width);
    ConsoleCapture console;
    // Without "#" the one 64 x 64 image goes into the five stored levels, finer and coarser ones
    // alike.
    EXPECT_EQ(Run({"-i", "%" + Terrain(), "$" + image}), 0);
    // The console attributes are plain numbers in these tests: 10 goes with the finishing line, 12
    // with errors, 14 with warnings and the error number, 15 with headings.
    EXPECT_TRUE(console.Contains(10, "\nFinished working...\n"));
    for (int lod = 0; lod < kStoredLevels; ++lod) {
        EXPECT_TRUE(console.Contains(15, "*Importing TARGA image in L" + std::to_string(lod) + " file...\n"));
        EXPECT_TRUE(console.Contains(15, "*Saving L" + std::to_string(lod) + " file...\n"));
    }
    EXPECT_EQ(ReadBytes(MapPath()), MapWithImagePalette());

    TheaterLClass level0;
    LoadLevel(level0, 0);
    // Level 0 is four times as wide as the image, so a post takes the pixel at its row and column
    // divided by 4: (5, 9) takes pixel (1, 2), value 11, and (255, 255) takes (63, 63).
    EXPECT_EQ(level0.PostAt(5, 9).paletteOffset, ImagePixel(1, 2));
    EXPECT_EQ(level0.PostAt(255, 255).paletteOffset, ImagePixel(63, 63));
    TheaterLClass level2;
    LoadLevel(level2, 2);
    for (int r = 0; r < kLevel2Width; ++r) {
        for (int c = 0; c < kLevel2Width; ++c) ASSERT_EQ(level2.PostAt(r, c).paletteOffset, ImagePixel(r, c));
    }
    TheaterLClass level4;
    LoadLevel(level4, 4);
    // Level 4 is a quarter of the image's width, so a post takes the first pixel of its 4 x 4
    // block: (3, 7) takes (12, 28), which is 60 + 84 = 144.
    EXPECT_EQ(level4.PostAt(3, 7).paletteOffset, ImagePixel(12, 28));
    // Only the palette offsets change.
    TheaterLClass before;
    ASSERT_EQ(FillSampleLevel(before, {kSegments, 5}, 2), 0);
    EXPECT_EQ(level2.PostAt(10, 20).elevation, before.PostAt(10, 20).elevation);
    EXPECT_EQ(level2.PostAt(10, 20).tileOffset, before.PostAt(10, 20).tileOffset);
}

// The palette used to be written even when no level took the image, so the
// old palette offsets then indexed the new colours: now it is written only
// when some level was saved with the image's offsets.
TEST_F(ImageCommands, PaletteIsWrittenOnlyWhenSomeLevelTookTheImage) {
    const std::string wrongWidth = WriteImage("small.tga", 32);
    const std::string image = WriteImage("paint.tga", kLevel2Width);
    {
        ConsoleCapture console;
        EXPECT_EQ(Run({"-i", "%" + Terrain(), "$" + wrongWidth}), ExitStatusForErrorNumber(0x500));
        for (int lod = 0; lod < kStoredLevels; ++lod) {
            EXPECT_TRUE(console.Contains(12, "*TARGA image dimensions don't match current LOD. Skipping L" +
                                                 std::to_string(lod) + " for TGA Import.\n"));
            EXPECT_EQ(LevelBytes(lod), originalLevels[lod]) << lod;
        }
        EXPECT_TRUE(console.Contains(14, "*No level took the TARGA image. Palette is not saved.\n"));
        EXPECT_TRUE(console.Contains(14, "Error number:0x0500\n"));
        EXPECT_EQ(ReadBytes(MapPath()), originalMap);
    }
    {
        // Level 5 is not stored in this theater, so no level is selected:
        // a run that finds no level has failed.
        ConsoleCapture console;
        EXPECT_EQ(Run({"-i", "#5", "%" + Terrain(), "$" + image}), ExitStatusForErrorNumber(0x100));
        EXPECT_EQ(console.Text().find("*Reading L"), std::string::npos);
        EXPECT_EQ(ReadBytes(MapPath()), originalMap);
    }
    {
        // One level that fits is enough.
        ConsoleCapture console;
        EXPECT_EQ(Run({"-i", "#2", "%" + Terrain(), "$" + image}), 0);
        EXPECT_EQ(ReadBytes(MapPath()), MapWithImagePalette());
    }
}

// A Theater.map too short for the palette used to be found only at the
// finish, after every level had been rewritten; it is now found before any
// level changes.
TEST_F(ImageCommands, InvalidTheaterMapStopsTheImportBeforeAnyLevel) {
    const std::string image = WriteImage("paint.tga", kLevel2Width);
    // The palette ends at byte 1052 (28 + 4 * 256), so 1051 bytes is the longest file that is
    // still too short.
    const std::vector<uint8_t> shortMap(originalMap.begin(), originalMap.begin() + 1051);
    WriteBytes(MapPath(), shortMap);
    {
        ConsoleCapture console;
        // With import as the only command the run ends here, before a level is read, and the
        // problem is counted once.
        EXPECT_EQ(Run({"-i", "#2", "%" + Terrain(), "$" + image}), ExitStatusForErrorNumber(0x100));
        EXPECT_TRUE(console.Contains(12, "ERROR: Not valid \"theater.map\" file. Palette is not saved.\n"));
        EXPECT_EQ(console.Text().find("*Reading L"), std::string::npos);
        EXPECT_TRUE(console.Contains(14, "Error number:0x0100\n"));
    }
    {
        // With other work the import is dropped and the rest goes on.
        ConsoleCapture console;
        // The same short map stops only the import. Export still writes its image from it, and the
        // cost stays at one 0x100.
        EXPECT_EQ(Run({"-it", "#2", "%" + Terrain(), "*" + Out(), "$" + image}), ExitStatusForErrorNumber(0x100));
        EXPECT_TRUE(console.Contains(12, "TGA Import function will not continue."));
        EXPECT_FALSE(console.Contains(15, "*Importing TARGA image in L2 file...\n"));
        EXPECT_TRUE(FileExists(JoinPath(Out(), "TheaterL2.tga")));
        EXPECT_TRUE(console.Contains(14, "Error number:0x0100\n"));
    }
    EXPECT_EQ(ReadBytes(MapPath()), shortMap);
    EXPECT_EQ(LevelBytes(2), originalLevels[2]);
}

// Without a usable Theater.map (missing, or a folder, a named pipe or a
// device in its place) both image commands are dropped with the message and
// the other commands still run, but the run is no success: it costs what a
// file that cannot be read costs, once.
TEST_F(ImageCommands, UnusableTheaterMapDropsTheImageCommandsAndCostsOneProblem) {
    const std::string image = WriteImage("paint.tga", kLevel2Width);
    // The empty optional stands for a map that is simply absent; the other entries are things that
    // exist at the path but are not regular files.
    std::vector<std::optional<testing::NotAFile>> standIns = {std::nullopt};
    for (const testing::NotAFile kind : testing::kNotAFileKinds) {
        // Windows has only folders among files (its pipes and devices live elsewhere).
        if (testing::NotAFileStandsAtItsPath(kind)) standIns.push_back(kind);
    }
    const struct {
        const char* commands;
        bool normals;  // the other command, which must still run
    } runs[] = {{"-t", false}, {"-i", false}, {"-it", false}, {"-itn", true}};
    for (const std::optional<testing::NotAFile>& standIn : standIns) {
        const char* what = standIn ? testing::NotAFileName(*standIn) : "missing";
        // Clears the map or whatever the previous pass put there. Removing a path that does not
        // exist is no error for std::filesystem::remove.
        std::filesystem::remove(MapPath());
        if (standIn) {
            ASSERT_EQ(testing::PutNotAFile(MapPath(), *standIn), MapPath()) << what;
        }
        for (const auto& run : runs) {
            SCOPED_TRACE(std::string(what) + " " + run.commands);
            // Read again for each run, because "-itn" gives level 2 new normals and so changes its
            // bytes for the runs that follow.
            const std::vector<uint8_t> level2 = LevelBytes(2);
            ConsoleCapture console;
            // "-it" loses two commands for the one unusable file and still costs a single 0x100.
            EXPECT_EQ(Run({run.commands, "#2", "%" + Terrain(), "*" + Out(), "$" + image}), ExitStatusForErrorNumber(0x100));
            EXPECT_TRUE(console.Contains(12, "File Theater.map wasn't found. Cannot perform TARGA related tasks."));
            EXPECT_TRUE(console.Contains(14, "Error number:0x0100\n"));
            // The finishing line stays away even after "-itn", where n did its work, because the
            // run ends with an error number.
            EXPECT_FALSE(console.Contains(10, "\nFinished working...\n"));
            EXPECT_FALSE(console.Contains(15, "*Importing TARGA image in L2 file...\n"));
            EXPECT_FALSE(FileExists(JoinPath(Out(), "TheaterL2.tga")));
            // Compared with the flag rather than just expected, so the same line also proves that
            // nothing is calculated when no other command was given.
            EXPECT_EQ(console.Contains(15, "*Calculating Normals for L2 file...\n"), run.normals);
            EXPECT_EQ(console.Contains(15, "*Saving L2 file...\n"), run.normals);
            if (!run.normals) {
                EXPECT_EQ(LevelBytes(2), level2);
            }
        }
        std::filesystem::remove(MapPath());
    }
    WriteBytes(MapPath(), originalMap);
}

TEST_F(ImageCommands, ImageThatFailsToLoadEndsARunWithNothingElseToDo) {
    // A true-colour image, and a non-square one with m (which does not count).
    std::vector<uint8_t> trueColour = ReadBytes(WriteImage("true.tga", kLevel2Width));
    // Byte 2 of a TGA header is the image type: 1 is colour-mapped, 2 is true-colour. Only the
    // header changes, which is enough for the file to be refused.
    trueColour[2] = 2;
    WriteBytes(folder.File("true.tga"), trueColour);
    std::vector<uint8_t> oblong = ReadBytes(WriteImage("oblong.tga", kLevel2Width));
    // Bytes 14 and 15 hold the height, low byte first, so the image now claims to be 64 wide and
    // 32 high.
    oblong[14] = 32;
    WriteBytes(folder.File("oblong.tga"), oblong);

    const struct {
        const char* commands;
        const char* file;
        int code;
        const char* message;
    } cases[] = {
        {"-i", "true.tga", 2, "ERROR: TGA file is not indexed."},
        {"-im", "oblong.tga", 7, "ERROR: TGA file is not square."},
    };
    for (const auto& c : cases) {
        ConsoleCapture console;
        // The loader's own small code becomes the exit status as it is, 2 or 7, unlike the
        // problems that cost 0x100. In "-im" the m does not count as other work, so that run ends
        // as well.
        EXPECT_EQ(Run({c.commands, "%" + Terrain(), "$" + folder.File(c.file)}), c.code) << c.commands;
        EXPECT_TRUE(console.Contains(12, c.message));
        // This message belongs to runs that carry on with other commands; here there is nothing
        // left to carry on with.
        EXPECT_FALSE(console.Contains(12, "TGA Import function will not continue."));
        EXPECT_EQ(console.Text().find("*Reading L"), std::string::npos);
        char line[32];
        std::snprintf(line, sizeof line, "Error number:0x%04x\n", c.code);
        EXPECT_TRUE(console.Contains(14, line));
        EXPECT_EQ(ReadBytes(MapPath()), originalMap);
    }
}

TEST_F(ImageCommands, ImageThatFailsToLoadBesideOtherWorkCostsItsCode) {
    std::vector<uint8_t> trueColour = ReadBytes(WriteImage("true.tga", kLevel2Width));
    trueColour[2] = 2;
    WriteBytes(folder.File("true.tga"), trueColour);
    // n and t are commands that do keep the run going, so the import is dropped and its code is
    // all that the run costs.
    for (const char* commands : {"-in", "-it"}) {
        ConsoleCapture console;
        EXPECT_EQ(Run({commands, "%" + Terrain(), "*" + Out(), "$" + folder.File("true.tga")}), 2) << commands;
        const std::vector<ConsoleRecord>& records = console.Records();
        const auto message = std::find(records.begin(), records.end(), ConsoleRecord{12, "ERROR: TGA file is not indexed."});
        // Both checks must be fatal and in this order: message + 1 may only be formed when message
        // is a real element, and only be read when it is not the end.
        ASSERT_NE(message, records.end());
        ASSERT_NE(message + 1, records.end());
        // The two lines have to be neighbours, so that the user reads the reason and its
        // consequence together.
        EXPECT_EQ(*(message + 1), (ConsoleRecord{12, "TGA Import function will not continue."}));
        // Level 0 is processed after the failed load, which shows that the other command went on.
        EXPECT_TRUE(console.Contains(15, "*Processing  L0 file (MapWidth:256)\n"));
        EXPECT_FALSE(console.Contains(15, "Writing palette to theater.map...\n"));
        EXPECT_TRUE(console.Contains(14, "Error number:0x0002\n"));
        EXPECT_EQ(ReadBytes(MapPath()), originalMap);
    }
}

TEST_F(ImageCommands, ExportWritesOneImagePerLevelAndSavesNoLevel) {
    ConsoleCapture console;
    EXPECT_EQ(Run({"-t", "%" + Terrain(), "*" + Out()}), 0);
    EXPECT_TRUE(console.Contains(15, "*Reading Palette from theater.map...\n"));
    EXPECT_EQ(console.Text().find("*Saving L0 file"), std::string::npos);
    for (int lod = 0; lod < kStoredLevels; ++lod) {
        const std::string name = "TheaterL" + std::to_string(lod) + ".tga";
        EXPECT_TRUE(console.Contains(15, "*Saving L" + std::to_string(lod) + " TGA file (" + name + ")...\n"));
        TGAImageClass image;
        ASSERT_EQ(image.Load(Out() + "/" + name), kTgaOk) << name;
        TheaterLClass level;
        LoadLevel(level, lod);
        EXPECT_EQ(image.width, level.mapWidth);
        // The image's pixels run in the same order as the level's palette offsets, so the two
        // arrays can be compared directly without going through rows and columns.
        EXPECT_TRUE(std::equal(image.pixels.begin(), image.pixels.end(), level.paletteOffsets.begin())) << name;
        for (size_t i = 0; i < 1024; ++i) {
            // The fourth byte of an entry is no colour and is left out; the other three must match
            // the map from byte 28 on.
            if (i % 4 != 3) {
                ASSERT_EQ(image.palette[i], originalMap[28 + i]) << i;
            }
        }
        EXPECT_EQ(LevelBytes(lod), originalLevels[lod]);
    }
    EXPECT_FALSE(FileExists(JoinPath(Out(), "TheaterL5.tga")));
}

TEST_F(ImageCommands, ExportIntoAMissingFolderCostsOnePerLevel) {
    ConsoleCapture console;
    const std::string missing = folder.File("nowhere");
    // A failed image write costs 1, not 0x100, so five levels give 5 and the run still tries the
    // levels after a failure.
    EXPECT_EQ(Run({"-t", "%" + Terrain(), "*" + missing}), kStoredLevels);
    // The message says why the write failed (the system's reason after the name).
    EXPECT_TRUE(console.Contains(14, "*Could not write to \"" + JoinPath(missing, "TheaterL3.tga") + "\": No such file or directory\n"));
    EXPECT_TRUE(console.Contains(14, "Error number:0x0005\n"));
}

// Both commands work on level 2 in one run. The exported image has to show the level and palette
// from before the import, while the files on disk end up with the imported ones.
TEST_F(ImageCommands, ExportRunsBeforeImportInTheSameRun) {
    const std::string image = WriteImage("paint.tga", kLevel2Width);
    ConsoleCapture console;
    EXPECT_EQ(Run({"-it", "#2", "%" + Terrain(), "*" + Out(), "$" + image}), 0);
    TGAImageClass exported;
    ASSERT_EQ(exported.Load(JoinPath(Out(), "TheaterL2.tga")), kTgaOk);
    TheaterLClass before;
    ASSERT_EQ(FillSampleLevel(before, {kSegments, 5}, 2), 0);
    EXPECT_TRUE(std::equal(exported.pixels.begin(), exported.pixels.end(), before.paletteOffsets.begin()));
    // Checks the exported palette by its first byte, which must be the old map's and not the new
    // image's.
    EXPECT_EQ(exported.palette[0], originalMap[28]);
    TheaterLClass after;
    LoadLevel(after, 2);
    // The imported pixel for (7, 11) is 35 + 33 = 68, now stored in the level.
    EXPECT_EQ(after.PostAt(7, 11).paletteOffset, ImagePixel(7, 11));
    EXPECT_EQ(ReadBytes(MapPath()), MapWithImagePalette());
}

TEST_F(ImageCommands, ExportedLevelTwoImageImportsBackUnchanged) {
    {
        ConsoleCapture console;
        ASSERT_EQ(Run({"-t", "#2", "%" + Terrain(), "*" + Out()}), 0);
    }
    ConsoleCapture console;
    // No "#" this time, so the exported level 2 image goes into the other levels too. Only level 2
    // can be expected to come back the same, since it matches the image post for post.
    EXPECT_EQ(Run({"-i", "%" + Terrain(), "$" + JoinPath(Out(), "TheaterL2.tga")}), 0);
    TheaterLClass level2;
    LoadLevel(level2, 2);
    TheaterLClass before;
    ASSERT_EQ(FillSampleLevel(before, {kSegments, 5}, 2), 0);
    EXPECT_TRUE(std::equal(level2.paletteOffsets.begin(), level2.paletteOffsets.end(), before.paletteOffsets.begin()));
    // Colours survive; the fourth byte becomes 255.
    const std::vector<uint8_t> map = ReadBytes(MapPath());
    // Fatal because the loop below indexes originalMap with positions taken from map.
    ASSERT_EQ(map.size(), originalMap.size());
    for (size_t i = 0; i < map.size(); ++i) {
        // Within the palette, bytes 28 to 1051, each fourth byte counts: the first is 31, since
        // (31 - 28) % 4 is 3. Bytes before and after the palette must be unchanged.
        const bool fourth = i >= 28 && i < 1052 && (i - 28) % 4 == 3;
        ASSERT_EQ(map[i], fourth ? 255 : originalMap[i]) << i;
    }
}

TEST_F(ImageCommands, RecolouredExportImportsBackWithItsEdits) {
    {
        ConsoleCapture console;
        ASSERT_EQ(Run({"-t", "#2", "%" + Terrain(), "*" + Out()}), 0);
    }
    RecolourOptions edit;
    // Swaps the colours of palette entries 1 and 96. The pixels keep their numbers, as the offset
    // check below shows, so the swap must turn up in Theater.map and not in the levels.
    edit.swapFirst = 1;
    edit.swapSecond = 96;
    edit.row = 10;
    edit.column = 20;
    edit.rows = 5;
    // From column 20 only 44 columns remain in a 64-wide image, so columns 20 to 63 are painted
    // and nothing wraps into the next row.
    edit.columns = 100;  // clipped at the image's edge
    edit.paintIndex = 200;
    ASSERT_EQ(RecolourPaletteOffsetImage(JoinPath(Out(), "TheaterL2.tga"), JoinPath(Out(), "edited.tga"), edit), 0);

    ConsoleCapture console;
    EXPECT_EQ(Run({"-i", "%" + Terrain(), "$" + JoinPath(Out(), "edited.tga")}), 0);
    TheaterLClass before;
    ASSERT_EQ(FillSampleLevel(before, {kSegments, 5}, 2), 0);
    TheaterLClass level2;
    LoadLevel(level2, 2);
    for (int r = 0; r < kLevel2Width; ++r) {
        for (int c = 0; c < kLevel2Width; ++c) {
            const bool painted = r >= 10 && r < 15 && c >= 20;
            ASSERT_EQ(level2.PostAt(r, c).paletteOffset, painted ? 200 : before.PostAt(r, c).paletteOffset) << r << " " << c;
        }
    }
    TheaterLClass level0;
    LoadLevel(level0, 0);
    // 41 / 4 = 10 and 80 / 4 = 20, the first painted pixel, so the edit reaches level 0 as well.
    EXPECT_EQ(level0.PostAt(41, 80).paletteOffset, 200);
    const std::vector<uint8_t> map = ReadBytes(MapPath());
    // Three bytes only, because the import sets the fourth to 255. Entry 1 starts at 28 + 4 = 32
    // and entry 96 at 28 + 384 = 412.
    for (int byte = 0; byte < 3; ++byte) {
        EXPECT_EQ(map[28 + 4 * 1 + byte], originalMap[28 + 4 * 96 + byte]);
        EXPECT_EQ(map[28 + 4 * 96 + byte], originalMap[28 + 4 * 1 + byte]);
    }
}

}  // namespace
}  // namespace kestrel::landtweak
