// Commands x, r, e, m and n driven end to end through the command line on a
// generated theater.
#include "landtweak/elevation_commands.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "console/console.h"
#include "core/elevation_breakout.h"
#include "core/file_system.h"
#include "core/mea_file.h"
#include "core/theater_level.h"
#include "core/worker_pool.h"
#include "landtweak/component_files.h"
#include "landtweak/landtweak_main.h"
#include "os/read_only_file.h"
#include "support/test_platform.h"
#include "support/test_support.h"
#include "tools/theater_generator.h"
#include "support/console_capture.h"

namespace kestrel::landtweak {
namespace {

using testing::ReadBytes;
using testing::TempFolder;
using testing::WriteBytes;

// An 8-segment theater: all six levels, 512 down to 16 posts wide.
constexpr int kSegments = 8;
// Tied to kSegments: a segment is 64 posts wide at level 0, so 8 * 64 = 512, and level d is 512 >>
// d posts wide, down to 16 at level 5. Change one and the other has to follow, or the grids
// written below no longer fit.
constexpr int32_t kLevel0Width = 512;

// Builds the line a run prints when it ends with a nonzero error number: 0x100 gives "Error
// number:0x0100\n". The number adds up over the run, so three problems at 0x100 apiece read
// 0x0300. The cast is there because %x takes an unsigned argument.
std::string ErrorLine(int32_t number) {
    char text[64];
    std::snprintf(text, sizeof text, "Error number:0x%04x\n", static_cast<unsigned>(number));
    return text;
}

// googletest builds a new fixture object for each test, so each one starts from its own freshly
// generated theater and may damage, remove or lock its files without upsetting the next.
class HeightCommands : public ::testing::Test {
protected:
    // The two folders must exist first: the theater is generated into one and exports are written
    // to the other. A fatal failure here keeps the test body from running.
    void SetUp() override {
        std::filesystem::create_directories(Terrain());
        std::filesystem::create_directories(Out());
        ConsoleCapture quiet;
        // The pair {kSegments, 11} is what FillSampleLevel gets in the last test to rebuild level
        // 0 in memory, so both places must use the same values.
        ASSERT_EQ(GenerateSampleTheater(Terrain(), {kSegments, 11}), 0);
    }

    std::string Terrain() const { return folder.File("terrain"); }
    std::string Out() const { return folder.File("out"); }
    std::string LevelPath(int lod) const { return JoinPath(Terrain(), "Theater.L" + std::to_string(lod)); }
    std::string MeaPath() const { return JoinPath(Terrain(), "THEATER.MEA"); }

    // Reads a level back from disk through its pair of files, the .L posts and the .O offsets; the
    // level number and both paths have to be set before Load. A failed ASSERT_EQ leaves only this
    // helper, and the calling test goes on, which is how googletest treats fatal failures in
    // subroutines.
    void LoadLevel(TheaterLClass& level, int lod) const {
        level.lod = lod;
        level.lFilePath = LevelPath(lod);
        level.oFilePath = JoinPath(Terrain(), "Theater.O" + std::to_string(lod));
        ConsoleCapture quiet;
        ASSERT_EQ(level.Load(), 0);
    }

    // Takes the arguments by value because it appends the "%" terrain folder to them. The first
    // character tells arguments apart: "-" commands, "*" export folder, "~" import folder, "+"
    // elevation file, "#" level digits, "=" component, "@" method, "!" maximum phi.
    int Run(std::vector<std::string> arguments) {
        arguments.push_back("%" + Terrain());
        return RunLandtweak(arguments);
    }

    // A raw elevation file of the given width whose value at (r, c) is f(r, c).
    template <class F>
    std::string WriteGrid(const std::string& name, int32_t width, F f) const {
        // Two bytes a value, row after row, with no header, so the reader can only work out the
        // width from the file's size.
        std::vector<uint8_t> bytes(2 * static_cast<size_t>(width) * width);
        for (int r = 0; r < width; ++r) {
            for (int c = 0; c < width; ++c) {
                // The value becomes int16_t first and then uint16_t, so that a negative elevation
                // keeps its bit pattern and the shift below works on an unsigned value. Low byte
                // first: 9000 is 0x2328 and is written as 0x28, 0x23.
                const auto v = static_cast<uint16_t>(static_cast<int16_t>(f(r, c)));
                bytes[2 * (static_cast<size_t>(r) * width + c)] = static_cast<uint8_t>(v);
                bytes[2 * (static_cast<size_t>(r) * width + c) + 1] = static_cast<uint8_t>(v >> 8);
            }
        }
        const std::string path = folder.File(name);
        WriteBytes(path, bytes);
        return path;
    }

    TempFolder folder;
};

// A round trip: export level 0's elevations, spoil them on disk, import the exported file and
// expect the first state again. The level loaded into "before" stays in memory as the reference
// for both the restored level 0 and the coarser levels worked out from it.
TEST_F(HeightCommands, ExportedLevelZeroElevationsComeBackExactly) {
    TheaterLClass before;
    LoadLevel(before, 0);
    {
        ConsoleCapture capture;
        // "#0" limits the run to level 0 and "=e" to the elevation component. Export only reads
        // the theater, hence the check that no level save is announced.
        ASSERT_EQ(Run({"-x", "*" + Out(), "#0", "=e"}), 0);
        EXPECT_TRUE(capture.Contains(kAttrHeading, "*Saving L0 Elevation file (Theater.e0)...\n"));
        EXPECT_FALSE(capture.Contains(kAttrHeading, "*Saving L0 file...\n"));
    }
    const std::string elevationFile = JoinPath(Out(), "Theater.e0");
    // 2 * 512 * 512 = 524288 bytes, a bare grid of 16-bit values.
    ASSERT_EQ(GetFileSize(elevationFile), 2 * kLevel0Width * kLevel0Width);

    // Disturb level 0's elevations so that the import has to restore them.
    {
        TheaterLClass level;
        LoadLevel(level, 0);
        // Without this step an import that did nothing would pass, since the file holds what level
        // 0 already contains.
        for (auto& h : level.elevations) h = static_cast<int16_t>(h + 17);
        ConsoleCapture quiet;
        ASSERT_EQ(level.Save(), 0);
    }

    ConsoleCapture capture;
    // No "#" and no "@" here: the run then covers all six levels and uses RMS, as the messages
    // checked below show.
    ASSERT_EQ(Run({"-e", "+" + elevationFile}), 0);
    EXPECT_TRUE(capture.Contains(kAttrSetting, "*Using RMS Method for Elevation...\n"));
    for (int lod = 0; lod < kLevelCount; ++lod) {
        EXPECT_TRUE(capture.Contains(kAttrHeading, "*Applying elevation data in L" + std::to_string(lod) + " file...\n"));
        EXPECT_TRUE(capture.Contains(kAttrHeading, "*Saving L" + std::to_string(lod) + " file...\n"));
    }
    EXPECT_TRUE(capture.Contains(kAttrDone, "\nFinished working...\n"));

    TheaterLClass after;
    LoadLevel(after, 0);
    ASSERT_EQ(after.mapWidth, before.mapWidth);
    for (int r = 0; r < kLevel0Width; ++r) {
        for (int c = 0; c < kLevel0Width; ++c) {
            // Level 0 takes a 1 x 1 block for each post, so the RMS of that single value has to
            // return the value itself. Whole posts are compared, not just their elevations.
            ASSERT_EQ(after.PostAt(r, c), before.PostAt(r, c)) << r << "," << c;
        }
    }

    // The coarser levels are the RMS breakout of the same grid.
    for (const int lod : {1, 5}) {
        TheaterLClass level;
        LoadLevel(level, lod);
        // A post at level d stands for a block of 2^d by 2^d level 0 posts: 2 x 2 at level 1, 32 x
        // 32 at level 5.
        const int k = 1 << lod;
        // The first corner, an inner post and one at the far edge. At level 5, 16 posts wide, the
        // last is (15, 14), which covers rows 480 to 511 and columns 448 to 479 of level 0.
        // Unequal row and column numbers would expose swapped axes.
        for (const auto& [i, j] : {std::pair{0, 0}, {3, 7}, {level.mapWidth - 1, level.mapWidth - 2}}) {
            std::vector<int16_t> run;
            for (int r = 0; r < k; ++r) {
                for (int c = 0; c < k; ++c) run.push_back(before.elevations[before.PostIndex(i * k + r, j * k + c)]);
            }
            EXPECT_EQ(level.elevations[level.PostIndex(i, j)], static_cast<int16_t>(ElevationRms(run)))
                << "level " << lod << " post " << i << "," << j;
        }
    }
}

TEST_F(HeightCommands, RaisedRegionWithEachMethodAndTheMeaFile) {
    // The raised square is 32 posts a side, which is both a level 5 block (2^5) and a THEATER.MEA
    // cell (512 / 16). It starts on a multiple of 32, so the expected values below come from whole
    // blocks with none of the surrounding 100s mixed in.
    const std::string grid =
        WriteGrid("raised.raw", kLevel0Width, [](int r, int c) { return r >= 64 && r < 96 && c < 32 ? 9000 + c : 100; });
    // The order matters: each run overwrites the elevations of the one before, and the checks
    // after the loop expect RMS values, so "@1" has to stay last.
    for (const auto& [method, message] : std::vector<std::pair<std::string, std::string>>{
             {"@2", "*Using Simple Mean Method for Elevation...\n"},
             {"@3", "*Using Max Method for Elevation...\n"},
             {"@1", "*Using RMS Method for Elevation...\n"}}) {
        SCOPED_TRACE(method);
        ConsoleCapture capture;
        // Command letters can share one argument: e imports the grid and m then writes THEATER.MEA
        // from the new elevations.
        ASSERT_EQ(Run({"-em", "+" + grid, method}), 0);
        EXPECT_TRUE(capture.Contains(kAttrSetting, message));
        EXPECT_TRUE(capture.Contains(kAttrProgress, "*Writing MEA File...\n"));
    }
    // The last run used RMS.  Level 5 post (2, 0) covers rows 64..95 and
    // columns 0..31 exactly.
    TheaterLClass level5;
    LoadLevel(level5, 5);
    std::vector<int16_t> run;
    for (int r = 0; r < 32; ++r) {
        for (int c = 0; c < 32; ++c) run.push_back(static_cast<int16_t>(9000 + c));
    }
    // The columns hold 9000 to 9031, each 32 times. Their RMS is about 9015.505, just above the
    // mean of 9015.5 and well below the maximum of 9031. ElevationRms supplies the expected value
    // so that its own rounding applies.
    EXPECT_EQ(level5.elevations[level5.PostIndex(2, 0)], ElevationRms(run));
    // The block to the right, columns 32 to 63, is 100 throughout, and the RMS of equal values is
    // that value.
    EXPECT_EQ(level5.elevations[level5.PostIndex(2, 1)], 100);

    // THEATER.MEA: 16 x 16 cells from the new level-0 elevations.
    const std::vector<uint8_t> mea = ReadBytes(MeaPath());
    ASSERT_EQ(mea.size(), 2u * 16 * 16);
    // Reads a cell as a signed 16-bit value, low byte first, row by row: cell (2, 0) is in bytes
    // 64 and 65.
    const auto cell = [&](int i, int j) {
        return static_cast<int16_t>(mea[2 * (i * 16 + j)] | (mea[2 * (i * 16 + j) + 1] << 8));
    };
    // The cell holds the highest post of its 32 x 32 area, 9000 + 31, although the levels were
    // reduced by RMS. The neighbours above and to the right stay at 100, so the raised posts count
    // in one cell only.
    EXPECT_EQ(cell(2, 0), 9031);
    EXPECT_EQ(cell(1, 0), 100);
    EXPECT_EQ(cell(2, 1), 100);
    EXPECT_EQ(cell(15, 15), 100);
}

// A grid that does not fit level 0 once cost 256 per level while m and n
// still rewrote THEATER.MEA and every level; it now ends the run before any
// level is read, and nothing changes.
TEST_F(HeightCommands, GridThatDoesNotFitLevelZeroChangesNothing) {
    // gridWidth is the width the error message must report, which for a file that is not square
    // differs from a true side length.
    struct Case {
        const char* name;
        std::string grid;
        int32_t gridWidth;
    };
    const std::vector<Case> cases = {
        {"half the width", WriteGrid("half.raw", kLevel0Width / 2, [](int, int) { return 5; }), kLevel0Width / 2},
        {"one post wider", WriteGrid("odd.raw", kLevel0Width + 1, [](int r, int) { return r; }), kLevel0Width + 1},
        {"not square", folder.File("short.raw"), 22},
    };
    // 1000 bytes are 500 values. 22 * 22 = 484 fits in that and 23 * 23 = 529 does not, so the
    // reported width is 22. The case above holds only the path, which is why the file can be
    // written afterwards.
    WriteBytes(cases[2].grid, std::vector<uint8_t>(1000, 7));
    std::vector<std::vector<uint8_t>> levels;
    for (int lod = 0; lod < kLevelCount; ++lod) levels.push_back(ReadBytes(LevelPath(lod)));

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConsoleCapture capture;
        // The refusal costs 0x100 once for the run, not once a level. That number cannot serve as
        // a process exit status as it stands: its low byte is 0, and POSIX passes only that byte
        // on, which would read as success.
        EXPECT_EQ(Run({"-emn", "+" + c.grid}), ExitStatusForErrorNumber(0x100));
        char expected[128];
        std::snprintf(expected, sizeof expected,
                      "*ERROR: The elevation grid (MapWidth %d) does not fit L0 (MapWidth %d). No level is changed.\n",
                      c.gridWidth, kLevel0Width);
        EXPECT_TRUE(capture.Contains(kAttrError, expected)) << capture.Text();
        // No reading heading means that the grid was judged from its size before level 0 was
        // opened.
        EXPECT_FALSE(capture.Contains(kAttrHeading, "*Reading L0 file...\n"));
        EXPECT_TRUE(capture.Contains(kAttrWarning, ErrorLine(0x100)));
        // The generated theater has no THEATER.MEA, so the file's absence shows that m was stopped
        // together with e.
        EXPECT_FALSE(FileExists(MeaPath()));
        for (int lod = 0; lod < kLevelCount; ++lod) EXPECT_EQ(ReadBytes(LevelPath(lod)), levels[lod]) << lod;
    }
}

// The grid is measured against Theater.O0 even where level 0 itself is not
// there: an offset file of a level's size still names level 0's width.
TEST_F(HeightCommands, AnOffsetFileWithoutItsLevelStillSetsLevelZerosWidth) {
    std::filesystem::remove(LevelPath(0));
    const std::string grid = WriteGrid("odd.raw", kLevel0Width + 1, [](int r, int) { return r; });
    const std::vector<uint8_t> level1 = ReadBytes(LevelPath(1));
    ConsoleCapture capture;
    EXPECT_EQ(Run({"-en", "+" + grid}), ExitStatusForErrorNumber(0x100));
    char expected[128];
    std::snprintf(expected, sizeof expected,
                  "*ERROR: The elevation grid (MapWidth %d) does not fit L0 (MapWidth %d). No level is changed.\n",
                  kLevel0Width + 1, kLevel0Width);
    EXPECT_TRUE(capture.Contains(kAttrError, expected)) << capture.Text();
    EXPECT_FALSE(capture.Contains(kAttrHeading, "*Reading L1 file...\n"));
    EXPECT_EQ(ReadBytes(LevelPath(1)), level1);
}

TEST_F(HeightCommands, WithoutLevelZeroTheGridGoesWhereItFits) {
    // A 513-wide grid: 513 / 2^d equals the level width for d = 1 to 5 only.
    std::filesystem::remove(LevelPath(0));
    // Both files of the pair go, so level 0 is absent rather than damaged. An absent level costs
    // nothing, and the run below ends with 0.
    std::filesystem::remove(JoinPath(Terrain(), "Theater.O0"));
    // Each post holds its own row number, which makes a wrong row stride visible. Row 20, column 6
    // is at index 20 * 513 + 6; stepping by 512 instead would land at 10246, which is in row 19.
    const std::string grid = WriteGrid("odd.raw", kLevel0Width + 1, [](int r, int) { return r; });
    ConsoleCapture capture;
    EXPECT_EQ(Run({"-en", "+" + grid}), 0);
    EXPECT_TRUE(capture.Contains(kAttrHeading, "*Applying elevation data in L1 file...\n"));
    EXPECT_TRUE(capture.Contains(kAttrHeading, "*Calculating Normals for L1 file...\n"));
    TheaterLClass level1;
    LoadLevel(level1, 1);
    // Level 1 post (10, 3) covers rows 20 and 21, columns 6 and 7, hence two 20s and two 21s.
    // Their RMS is sqrt(420.5), about 20.506, and ElevationRms settles the rounding.
    EXPECT_EQ(level1.elevations[level1.PostIndex(10, 3)], ElevationRms(std::vector<int16_t>{20, 20, 21, 21}));
}

// Damaged levels were once read as posts of zeros (or at a wrong width) and
// saved back that way; now each is refused with its reason, costs 256 and
// keeps its files, while the other levels are worked on as usual.
TEST_F(HeightCommands, DamagedLevelsAreRefusedAndNeverSaved) {
    // Three kinds of damage in one theater: level 1 has a short offset file, level 2 a truncated
    // post file, and level 3 something other than a regular file at its path. Levels 0, 4 and 5
    // stay intact.
    const auto offsetPath = [this](int lod) { return JoinPath(Terrain(), "Theater.O" + std::to_string(lod)); };
    std::vector<uint8_t> o1 = ReadBytes(offsetPath(1));
    o1.resize(o1.size() - 4);  // one entry short: MapWidth would come out wrong
    WriteBytes(offsetPath(1), o1);
    std::vector<uint8_t> l2 = ReadBytes(LevelPath(2));
    l2.resize(l2.size() / 2);  // truncated: entries point past its end
    WriteBytes(LevelPath(2), l2);
    // A named pipe without a writer (the load must not wait), or where pipes
    // cannot stand among files (Windows) a folder.
    const testing::NotAFile notAFile =
        testing::NotAFileStandsAtItsPath(testing::NotAFile::kPipe) ? testing::NotAFile::kPipe : testing::NotAFile::kFolder;
    ASSERT_EQ(testing::PutNotAFile(LevelPath(3), notAFile), LevelPath(3));
    // The reason printed for level 3 depends on what could be put there: a pipe is reported as not
    // being a regular file, a folder with the system's EISDIR text.
    const std::string notAFileReason = FileErrorText(notAFile == testing::NotAFile::kPipe ? kFileNotRegular : EISDIR);
    std::vector<std::vector<uint8_t>> before;
    // Keeps the file that was damaged: for level 1 that is the .O file, for levels 0 and 2 the .L
    // file. Level 3 is left out because it no longer has a file with bytes to compare.
    for (int lod = 0; lod < 3; ++lod) before.push_back(ReadBytes(lod == 1 ? offsetPath(1) : LevelPath(lod)));

    // n would save the levels and x only reads them, yet both must refuse the same three and end
    // with 3 * 0x100 = 0x300.
    for (const char* commands : {"-n", "-x"}) {
        SCOPED_TRACE(commands);
        ConsoleCapture capture;
        EXPECT_EQ(Run({commands, "*" + Out()}), ExitStatusForErrorNumber(0x300));
        const std::string text = capture.Text();
        // The message must give the size after the cut, so o1 is measured in its shortened state.
        EXPECT_NE(text.find("*ERROR: L1 cannot be used: \"" + offsetPath(1) + "\" holds " +
                            std::to_string(o1.size()) + " bytes"),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("*ERROR: L2 cannot be used: entry "), std::string::npos);
        EXPECT_NE(text.find("*ERROR: L3 cannot be used: \"" + LevelPath(3) + "\" could not be read: " + notAFileReason + ".\n"),
                  std::string::npos)
            << text;
        for (int lod = 1; lod <= 3; ++lod) {
            EXPECT_TRUE(capture.Contains(kAttrWarning, "*Skipping L" + std::to_string(lod) +
                                                           " file; its files are left as they were.\n"));
            EXPECT_FALSE(capture.Contains(kAttrHeading, "*Saving L" + std::to_string(lod) + " file...\n"));
        }
        EXPECT_TRUE(capture.Contains(kAttrWarning, ErrorLine(0x300)));
    }
    EXPECT_EQ(ReadBytes(offsetPath(1)), before[1]);
    EXPECT_EQ(ReadBytes(LevelPath(2)), before[2]);
    EXPECT_NE(ReadBytes(LevelPath(0)), before[0]);  // the sound levels got their normals
}

// m works from level 0 whatever levels are selected: "#12" names levels 1 and 2, yet level 0 is
// read. Level 1 is not, because m alone has no use for it.
TEST_F(HeightCommands, MeaAloneWritesTheFileAndSavesNothing) {
    const std::vector<uint8_t> level0 = ReadBytes(LevelPath(0));
    ConsoleCapture capture;
    EXPECT_EQ(Run({"-m", "#12"}), 0);
    EXPECT_TRUE(capture.Contains(kAttrHeading, "*Reading L0 file...\n"));
    EXPECT_FALSE(capture.Contains(kAttrHeading, "*Reading L1 file...\n"));
    EXPECT_FALSE(capture.Contains(kAttrHeading, "*Saving L0 file...\n"));
    EXPECT_EQ(ReadBytes(LevelPath(0)), level0);

    TheaterLClass level;
    LoadLevel(level, 0);
    ConsoleCapture quiet;
    // The expected file is computed here from level 0, which the check above proved unchanged. The
    // border mode has to be the one the m command uses, or the cells could differ.
    ASSERT_EQ(level.ComputeMea(kMeaBorderPlain), 0);
    EXPECT_EQ(ReadBytes(MeaPath()), EncodeMeaFile(level.meaCells));
}

// -m alone works on level 0 only: without it the run finds no level, writes
// nothing and has failed.
TEST_F(HeightCommands, MeaWithoutLevelZeroWritesNothing) {
    std::filesystem::remove(LevelPath(0));
    ConsoleCapture capture;
    EXPECT_EQ(Run({"-m"}), ExitStatusForErrorNumber(0x100));
    EXPECT_FALSE(FileExists(MeaPath()));
    EXPECT_TRUE(capture.Contains(kAttrWarning, ErrorLine(0x100)));
}

TEST_F(HeightCommands, MeaThatCannotBeWrittenCosts256) {
    std::filesystem::create_directory(MeaPath());  // a folder in the way
    ASSERT_TRUE(std::filesystem::is_directory(MeaPath())) << MeaPath();
    ConsoleCapture capture;
    // The failed write adds 0x100 but does not stop the run; the normals of level 0 are still
    // calculated, as the heading checked below shows.
    EXPECT_EQ(Run({"-mn", "#0"}), ExitStatusForErrorNumber(0x100));
    // The message says why the write failed (the system's reason after the name).
    EXPECT_TRUE(capture.Contains(kAttrWarning, "*Could not write to \"" + MeaPath() + "\": Is a directory\n"));
    EXPECT_TRUE(capture.Contains(kAttrHeading, "*Calculating Normals for L0 file...\n"));
    EXPECT_TRUE(capture.Contains(kAttrWarning, ErrorLine(0x100)));
    // The folder must survive: the write may not clear away what stands at the path.
    EXPECT_TRUE(std::filesystem::is_directory(MeaPath()));
}

TEST_F(HeightCommands, NormalsOfEveryLevelWithTheMaximumPhi) {
    struct Case {
        std::vector<std::string> arguments;
        // In hundredths of a radian, so 52 is 0.52 rad. The reports give degrees taken up to the
        // next whole one: 0.52 rad is 29.8 and prints as 30, 0.02 rad is 1.15 and prints as 2. The
        // argument "!-3" does not go through as given but ends as 2.
        int16_t maximumPhi;
        const char* report;
    };
    const std::vector<Case> cases = {
        {{"-n"}, 52, "*Using 0.52 rad (30 deg) for maximum phi for normals...\n"},
        {{"-n", "!157"}, 157, "*Using 1.57 rad (90 deg) for maximum phi for normals...\n"},
        {{"-n", "!-3"}, 2, "*Using 0.02 rad (2 deg) for maximum phi for normals...\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.report);
        ConsoleCapture capture;
        EXPECT_EQ(Run(c.arguments), 0);
        EXPECT_TRUE(capture.Contains(kAttrSetting, c.report));
        for (const int lod : {0, 3, 5}) {
            EXPECT_TRUE(capture.Contains(kAttrHeading, "*Calculating Normals for L" + std::to_string(lod) + " file...\n"));
            EXPECT_TRUE(capture.Contains(kAttrHeading, "*Saving L" + std::to_string(lod) + " file...\n"));
            TheaterLClass saved;
            LoadLevel(saved, lod);
            // The reference starts from the same saved file. Its normals are then recalculated by
            // a direct ComputeNormals call with the phi this case expects, and the run must have
            // stored the same ones.
            TheaterLClass expected;
            LoadLevel(expected, lod);
            ConsoleCapture quiet;
            expected.ComputeNormals(c.maximumPhi);
            EXPECT_TRUE(saved.normalTheta == expected.normalTheta);
            EXPECT_TRUE(saved.normalPhi == expected.normalPhi);
        }
    }
}

// With more than one worker a level is saved on a thread of its own while
// the next levels are read and saved: the console shows, and the error
// number counts, exactly what one thread gives, a save that fails included.
TEST_F(HeightCommands, SavesBesideTheNextLevelsPrintAndCountAsOneThread) {
    // Levels 1 and 3 fail while 0, 2, 4 and 5 succeed, so failing and successful saves alternate
    // and a message printed out of turn would show up.
    const std::vector<int> readOnly = {1, 3};
    std::vector<std::vector<uint8_t>> before;
    for (const int lod : readOnly) {
        before.push_back(ReadBytes(LevelPath(lod)));
        std::filesystem::permissions(LevelPath(lod), std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::remove);
    }
    std::vector<ConsoleRecord> oneThread;
    // One worker has to come first: that pass fills oneThread, which the pass with three workers
    // is compared against.
    for (const size_t workers : {1, 3}) {
        SCOPED_TRACE(workers);
        // Has to be set before Run and lasts for one pass of the loop.
        const testing::ScopedVariable threads("KESTREL_THREADS", std::to_string(workers));
        ConsoleCapture capture;
        // Two refused saves at 0x100 each. The error number is a sum, so a count lost or doubled
        // between threads would change it.
        EXPECT_EQ(Run({"-n"}), ExitStatusForErrorNumber(0x200));
        for (const int lod : readOnly) {
            EXPECT_TRUE(capture.Contains(kAttrWarning, "*Could not write to \"" + LevelPath(lod) +
                                                           "\": " + FileErrorText(EACCES) + "\n"));
        }
        if (workers == 1) {
            oneThread = capture.Records();
        } else {
            // Compares the whole sequence of records, so the order of the messages counts as well
            // as their text.
            EXPECT_EQ(capture.Records(), oneThread);
        }
    }
    for (size_t k = 0; k < readOnly.size(); ++k) {
        EXPECT_EQ(ReadBytes(LevelPath(readOnly[k])), before[k]);
        // Write permission comes back because Windows refuses to delete read-only files.
        std::filesystem::permissions(LevelPath(readOnly[k]), std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::add);
    }
}

// A level whose offset file alone cannot be replaced is reported by that
// file's name, on one thread and beside the next levels alike; the pair
// stays as it was.
TEST_F(HeightCommands, FailedSaveNamesTheOffsetFileWhenOnlyItIsReadOnly) {
    // Only the .O half of level 1 is locked; Theater.L1 itself stays writable, so nothing but the
    // saving code keeps it from being replaced.
    const std::string offsets = JoinPath(Terrain(), "Theater.O1");
    const std::vector<uint8_t> levelBefore = ReadBytes(LevelPath(1));
    const std::vector<uint8_t> offsetsBefore = ReadBytes(offsets);
    std::filesystem::permissions(offsets, std::filesystem::perms::owner_write, std::filesystem::perm_options::remove);
    // The permission is restored in a destructor, so it comes back whichever way the test body is
    // left.
    struct Restore {
        std::string path;
        ~Restore() {
            std::filesystem::permissions(path, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
        }
    } restore{offsets};

    for (const size_t workers : {1, 3}) {
        SCOPED_TRACE(workers);
        const testing::ScopedVariable threads("KESTREL_THREADS", std::to_string(workers));
        ConsoleCapture capture;
        EXPECT_EQ(Run({"-n"}), ExitStatusForErrorNumber(0x100));
        EXPECT_TRUE(capture.Contains(kAttrWarning, "*Could not write to \"" + offsets + "\": " + FileErrorText(EACCES) + "\n"));
        // The search text leaves out the closing quote, so it matches whatever follows the level's
        // path. Blaming the .L file would send the user to a file that can be written.
        for (const ConsoleRecord& record : capture.Records()) {
            EXPECT_EQ(record.text.find("Could not write to \"" + LevelPath(1)), std::string::npos) << record.text;
        }
        EXPECT_TRUE(capture.Contains(kAttrWarning, ErrorLine(0x100)));
        // The offsets point into the post file, so a new .L beside an old .O would no longer
        // match. The failed save has to leave both halves as they were.
        EXPECT_EQ(ReadBytes(LevelPath(1)), levelBefore);
        EXPECT_EQ(ReadBytes(offsets), offsetsBefore);
    }
}

TEST_F(HeightCommands, ExportWritesSixFilesPerLevelAndSavesNone) {
    const std::vector<uint8_t> level2 = ReadBytes(LevelPath(2));
    ConsoleCapture capture;
    // Each digit after "#" selects one level: "#25" means levels 2 and 5, not level 25.
    ASSERT_EQ(Run({"-x", "*" + Out(), "#25"}), 0);
    EXPECT_FALSE(capture.Contains(kAttrHeading, "*Saving L2 file...\n"));
    EXPECT_EQ(ReadBytes(LevelPath(2)), level2);
    std::vector<std::string> headings;
    for (const auto& record : capture.Records()) {
        // rfind with position 0 can match only at the start of the text, which makes it a test for
        // a prefix.
        if (record.text.rfind("*Saving L", 0) == 0) headings.push_back(record.text);
    }
    const std::vector<std::string> order = {"Theater.t", "Theater.e", "Theater.p", "Theater.1x", "Theater.2x", "Theater.xx"};
    // Two levels times six component files.
    ASSERT_EQ(headings.size(), 12u);
    for (size_t i = 0; i < headings.size(); ++i) {
        // The first six headings belong to level 2 and the next six to level 5, in the same
        // component order: i = 7 gives "Theater.e5".
        const std::string name = order[i % 6] + (i < 6 ? "2" : "5");
        EXPECT_NE(headings[i].find("(" + name + ")"), std::string::npos) << headings[i];
        // The cast ties the list above to the order of the Component values, so the two must be
        // kept in step. The widths are 512 >> 2 = 128 and 512 >> 5 = 16.
        EXPECT_EQ(GetFileSize(Out() + "/" + name),
                  ComponentFileBytes(static_cast<Component>(i % 6), i < 6 ? 128 : 16));
    }
}

TEST_F(HeightCommands, ImportTakesTheCombinedNormalsLastAndCountsMissingFiles) {
    {
        ConsoleCapture quiet;
        ASSERT_EQ(Run({"-x", "*" + Out(), "#4"}), 0);
    }
    // Make the theta-phi file disagree with the separate ones; drop the
    // palette file.
    std::vector<uint8_t> combined = ReadBytes(JoinPath(Out(), "Theater.xx4"));
    // One pair of bytes for each post, theta first and then phi. The values are the same for the
    // whole level, so the check at the end needs no reference level.
    for (size_t i = 0; i < combined.size(); i += 2) {
        combined[i] = 200;
        combined[i + 1] = 50;
    }
    WriteBytes(JoinPath(Out(), "Theater.xx4"), combined);
    std::filesystem::remove(JoinPath(Out(), "Theater.p4"));

    ConsoleCapture capture;
    // The absent palette file costs 0x100 once, and the other components are still imported and
    // the level saved.
    EXPECT_EQ(Run({"-r", "~" + Out(), "#4"}), ExitStatusForErrorNumber(0x100));
    EXPECT_TRUE(capture.Contains(kAttrError, "*File " + JoinPath(Out(), "Theater.p4") + " couldn't be found.\n"));
    EXPECT_TRUE(capture.Contains(kAttrHeading, "*Saving L4 file...\n"));
    EXPECT_TRUE(capture.Contains(kAttrWarning, ErrorLine(0x100)));
    TheaterLClass level;
    LoadLevel(level, 4);
    for (size_t i = 0; i < level.PostCount(); ++i) {
        // Had the separate theta and phi files been applied after the combined one, their values
        // would stand here instead.
        ASSERT_EQ(level.normalTheta[i], 200);
        ASSERT_EQ(level.normalPhi[i], 50);
    }
}

TEST_F(HeightCommands, ElevationFileThatEndsEarlyIsRefused) {
    const std::string shortFile = testing::FileShorterThanItsSize(4096);
    if (shortFile.empty()) GTEST_SKIP() << "no file here reports more bytes than it holds";
    const std::string link = folder.File("short.raw");
    std::filesystem::create_symlink(shortFile, link);
    {
        ConsoleCapture capture;
        ElevationGrid grid;
        EXPECT_EQ(ReadElevationFile(link, grid, capture.Run()), ElevationFileResult::kReadFailed);
        EXPECT_TRUE(capture.Contains(kAttrError, "*Could not read all of " + link + ".\n"));
        EXPECT_TRUE(grid.values.empty());
    }
    {
        // Its announced size fits no level 0 here, so a run refuses it
        // before reading a byte.
        ConsoleCapture capture;
        EXPECT_EQ(Run({"-en", "#0", "+" + link}), ExitStatusForErrorNumber(0x100));
        EXPECT_FALSE(capture.Contains(kAttrHeading, "*Reading L0 file...\n"));
        EXPECT_TRUE(capture.Contains(kAttrWarning, ErrorLine(0x100)));
    }
    TheaterLClass level;
    LoadLevel(level, 0);
    TheaterLClass original;
    ASSERT_EQ(FillSampleLevel(original, {kSegments, 11}, 0), 0);
    EXPECT_TRUE(level.elevations == original.elevations);
}

}  // namespace
}  // namespace kestrel::landtweak
