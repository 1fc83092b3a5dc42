#include "core/mea_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "console/console.h"
#include "core/file_system.h"
#include "core/theater_level.h"
#include "support/test_support.h"
#include "support/console_capture.h"

namespace kestrel {
namespace {

using Cell = std::pair<int, int>;

// Returns void because ASSERT_EQ needs it. A failed assertion leaves this helper but not the
// calling test, which is marked as failed and goes on.
void MakeLevel(TheaterLClass& level, int32_t width, int lod, int16_t fill) {
    ASSERT_EQ(level.Allocate(width), 0);
    level.lod = lod;
    std::fill(level.elevations.begin(), level.elevations.end(), fill);
}

// The cells holding `high` after ComputeMea; every other cell must hold `low`.
std::set<Cell> CellsAt(const TheaterLClass& level, int16_t high, int16_t low) {
    const int32_t n = MeaCellsPerSide(level.mapWidth);
    std::set<Cell> cells;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            const int16_t v = level.meaCells[static_cast<size_t>(i) * n + j];
            // The high test comes first, so a caller may pass the same value as high and low. Each
            // matching cell is then collected and any other value fails, which turns the size of
            // the set into a check of the whole level.
            if (v == high) {
                cells.insert({i, j});
            } else {
                EXPECT_EQ(v, low) << "cell " << i << "," << j;
            }
        }
    }
    return cells;
}

TEST(ComputeMea, HighPostReachesTheCellsOfItsWindow) {
    const int32_t w = 128;  // 4 x 4 cells
    struct Case {
        const char* name;
        int row;
        int column;
        std::set<Cell> plain;
        std::set<Cell> bordered;
    };
    // A cell is 32 posts wide, so without a border post (40, 40) belongs to cell (40 / 32, 40 /
    // 32) = (1, 1). The wide border adds one post on each side: cell 0 then spans -1 to 32 and
    // cell 1 spans 31 to 64, which is why posts 31 and 32 both reach two cells along each axis.
    const std::vector<Case> cases = {
        {"inside a cell", 40, 40, {{1, 1}}, {{1, 1}}},
        {"cell corner", 32, 32, {{1, 1}}, {{0, 0}, {0, 1}, {1, 0}, {1, 1}}},
        {"last post of a cell", 31, 31, {{0, 0}}, {{0, 0}, {0, 1}, {1, 0}, {1, 1}}},
        // Right edge: the window of cell (0, 0) reaches one position left of
        // column 0, which is the last post of the row below.
        {"right edge", 10, w - 1, {{0, 3}}, {{0, 3}, {0, 0}}},
        // Left edge: the window of the last cell of the row below reaches one
        // position right of the last column, the first post of this row.
        {"left edge", 40, 0, {{1, 0}}, {{1, 0}, {1, 3}}},
        {"left edge on a cell row boundary", 32, 0, {{1, 0}}, {{0, 0}, {1, 0}, {0, 3}, {1, 3}}},
        // The window row below row 0 is skipped except where its positions wrap
        // onto row 0 itself; likewise above the last row.
        {"lowest post", 0, 0, {{0, 0}}, {{0, 0}, {0, 3}}},
        {"highest post", w - 1, w - 1, {{3, 3}}, {{3, 3}, {3, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const int border : {kMeaBorderPlain, kMeaBorderWide}) {
            TheaterLClass level;
            MakeLevel(level, w, 0, 0);
            level.elevations[level.PostIndex(c.row, c.column)] = 5000;
            ASSERT_EQ(level.ComputeMea(border), 0);
            ASSERT_EQ(level.meaCells.size(), 16u);
            EXPECT_EQ(CellsAt(level, 5000, 0), border == kMeaBorderPlain ? c.plain : c.bordered)
                << "border " << border;
            // Computing the cells must leave the flag alone; the palette and tile imports and
            // ComputeNormals do set it.
            EXPECT_FALSE(level.modified);
        }
    }
}

// The search for a maximum starts at a floor, not at zero, so ground below zero keeps its real
// height of -50. Posts at -32768 lie under the floor and cannot replace it, which leaves kMeaFloor
// in the four cells.
TEST(ComputeMea, CellsStartFromMinus32000) {
    for (const int border : {kMeaBorderPlain, kMeaBorderWide}) {
        TheaterLClass level;
        MakeLevel(level, 64, 0, -50);
        level.ComputeMea(border);
        EXPECT_EQ(CellsAt(level, -50, -50).size(), 4u);
        MakeLevel(level, 64, 0, -32768);
        level.ComputeMea(border);
        EXPECT_EQ(CellsAt(level, kMeaFloor, kMeaFloor).size(), 4u);
    }
}

TEST(ComputeMea, RefusesLevelsOtherThanZero) {
    ConsoleCapture capture;
    TheaterLClass level;
    MakeLevel(level, 64, 1, 10);
    // Three sevens cannot be the result of a square grid, so finding them afterwards proves that
    // the refusal comes before meaCells is resized or cleared.
    level.meaCells.assign(3, 7);
    EXPECT_EQ(level.ComputeMea(kMeaBorderPlain, capture.Run()), kMeaNotLevelZero);
    EXPECT_EQ(level.meaCells, (LevelArray<int16_t>{7, 7, 7}));
    ASSERT_EQ(capture.Records().size(), 1u);
    EXPECT_EQ(capture.Records()[0], (ConsoleRecord{kAttrError, "ERROR: Was asked to calculate MEA in LOD<>0."}));
}

TEST(ComputeMea, FullSizeLevelGives128RowsOfProgress) {
    ConsoleCapture capture;
    TheaterLClass level;
    MakeLevel(level, 4096, 0, 12);
    ASSERT_EQ(level.ComputeMea(kMeaBorderPlain, capture.Run()), 0);
    // 4096 / 32 gives 128 cells a side, and 128 x 128 cells of 2 bytes make 32768 bytes.
    EXPECT_EQ(EncodeMeaFile(level.meaCells).size(), 32768u);
    const auto& records = capture.Records();
    ASSERT_EQ(records.size(), 129u);
    // Progress counts finished rows, so the first record is already ceil(100 / 128) = 1 and the
    // 64th is 50. The closing Done record makes 129.
    EXPECT_EQ(records[0], (ConsoleRecord{kAttrProgress, "  1%\r"}));
    EXPECT_EQ(records[63], (ConsoleRecord{kAttrProgress, " 50%\r"}));
    EXPECT_EQ(records[127], (ConsoleRecord{kAttrProgress, "100%\r"}));
    EXPECT_EQ(records[128], (ConsoleRecord{kAttrDone, "Done\n"}));
}

TEST(MeaFile, LittleEndianCellsInOrder) {
    const std::vector<int16_t> cells = {1, -2, 0x1234, -32000};
    EXPECT_EQ(EncodeMeaFile(cells),
              (std::vector<uint8_t>{0x01, 0x00, 0xfe, 0xff, 0x34, 0x12, 0x00, 0x83}));
}

TEST(MeaFile, GenerateWritesTheFileOrReportsIt) {
    testing::TempFolder folder;
    ConsoleCapture capture;
    TheaterLClass level;
    MakeLevel(level, 64, 0, 0);
    // Row 33 falls in cell row 1 and column 2 in cell column 0. With 2 cells a side that is cell 1
    // x 2 + 0 = 2, at byte offset 4, and 700 is 0x02bc, stored as bc 02.
    level.elevations[level.PostIndex(33, 2)] = 700;

    const std::string path = folder.File("THEATER.MEA");
    EXPECT_EQ(GenerateMeaFile(level, kMeaBorderPlain, path, capture.Run()), 0);
    EXPECT_EQ(capture.Records().front(), (ConsoleRecord{kAttrProgress, "*Writing MEA File...\n"}));
    EXPECT_EQ(capture.Records().back(), (ConsoleRecord{kAttrDone, "Done\n"}));
    EXPECT_EQ(testing::ReadBytes(path), (std::vector<uint8_t>{0, 0, 0, 0, 0xbc, 0x02, 0, 0}));

    // A lower-case file of that name is replaced in place.
    std::filesystem::rename(path, folder.File("theater.mea"));
    // Lowering the peak from 700 to 1 makes the expected bytes differ from the first run, so a
    // file left as it was would fail.
    level.elevations[level.PostIndex(33, 2)] = 1;
    EXPECT_EQ(GenerateMeaFile(level, kMeaBorderPlain, path, capture.Run()), 0);
    EXPECT_EQ(testing::ReadBytes(folder.File("theater.mea")), (std::vector<uint8_t>{0, 0, 0, 0, 1, 0, 0, 0}));

    // Earlier records are dropped so that the warning below can come from the failing run alone.
    capture.Clear();
    const std::string missing = folder.File("no-such-folder/THEATER.MEA");
    EXPECT_EQ(GenerateMeaFile(level, kMeaBorderPlain, missing, capture.Run()), 256);
    // The message says why the write failed (the system's reason after the name).
    EXPECT_TRUE(capture.Contains(kAttrWarning, "*Could not write to \"" + missing + "\": No such file or directory\n"));
    EXPECT_FALSE(FileExists(missing));
}

TEST(MeaFile, GenerateOnAnotherLevelWritesNothing) {
    testing::TempFolder folder;
    TheaterLClass level;
    MakeLevel(level, 64, 2, 0);
    // The refusal code of ComputeMea is passed through unchanged, and no file is created. The
    // console argument may be left out.
    EXPECT_EQ(GenerateMeaFile(level, kMeaBorderWide, folder.File("THEATER.MEA")), kMeaNotLevelZero);
    EXPECT_FALSE(FileExists(folder.File("THEATER.MEA")));
}

}  // namespace
}  // namespace kestrel
