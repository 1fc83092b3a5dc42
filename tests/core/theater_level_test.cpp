#include "core/theater_level.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>

#include "console/console.h"
#include "core/file_system.h"
#include "core/problem_tally.h"
#include "formats/byte_order.h"
#include "os/read_only_file.h"
#include "support/test_platform.h"
#include "support/test_support.h"
#include "tools/theater_generator.h"
#include "support/console_capture.h"

namespace kestrel {
namespace {

using testing::NotAFile;
using testing::ReadBytes;
using testing::TempFolder;
using testing::WriteBytes;

// Sets lod and both paths together so that they agree; lod 0 gives Theater.L0 and Theater.O0. No
// file is touched here.
void PointAt(TheaterLClass& level, const TempFolder& folder, int lod = 0) {
    level.lod = lod;
    level.lFilePath = folder.File("Theater.L" + std::to_string(lod));
    level.oFilePath = folder.File("Theater.O" + std::to_string(lod));
}

// Gives block (i, j) of the level the content "seed": every post differs
// within the block, and different seeds give different blocks.
void FillBlock(TheaterLClass& level, int i, int j, int seed) {
    for (int r = 0; r < kBlockSide; ++r) {
        for (int c = 0; c < kBlockSide; ++c) {
            // Seeds are 1000 apart and a block spans 256 values of n, so blocks of different seeds
            // have no n in common. The first post of seed 1 has n = 1000, which gives 6919000 and
            // -17000 for its two wide fields; the byte fields keep the low eight bits.
            const int n = seed * 1000 + r * 16 + c;
            level.SetPost(16 * i + r, 16 * j + c,
                          {n * 7919 - 1000000, static_cast<int16_t>(n * 3 - 20000), static_cast<uint8_t>(n),
                           static_cast<uint8_t>(n * 5), static_cast<uint8_t>(n * 11)});
        }
    }
}

// Decodes as many whole entries as there are and drops a partial one at the end. The cast restores
// the sign, so ff ff ff ff reads as -1.
std::vector<int32_t> Entries(const std::vector<uint8_t>& oFile) {
    std::vector<int32_t> entries;
    for (size_t i = 0; i + 4 <= oFile.size(); i += 4) entries.push_back(static_cast<int32_t>(LoadLE32(&oFile[i])));
    return entries;
}

TEST(TheaterLevel, PostRecordIsLittleEndianNineBytes) {
    // The parts take 4 + 2 + 1 + 1 + 1 = 9 bytes. As a 16-bit value -2 is 0xfffe, hence fe ff.
    const TerrainPost post{0x04030201, static_cast<int16_t>(-2), 0xaa, 0xbb, 0xcc};
    uint8_t record[kPostBytes];
    EncodePost(post, record);
    const uint8_t expected[kPostBytes] = {0x01, 0x02, 0x03, 0x04, 0xfe, 0xff, 0xaa, 0xbb, 0xcc};
    EXPECT_EQ(0, std::memcmp(record, expected, kPostBytes));
    EXPECT_EQ(post, DecodePost(record));
}

TEST(TheaterLevel, SaveThenLoadGivesBackEveryPost) {
    TempFolder folder;
    TheaterLClass original;
    ASSERT_EQ(0, FillSampleLevel(original, {4, 99}, 0));
    PointAt(original, folder);
    ASSERT_EQ(0, original.Save());
    EXPECT_FALSE(original.modified);

    TheaterLClass loaded;
    PointAt(loaded, folder);
    ASSERT_EQ(0, loaded.Load());
    // The loaded level was given no size, so its width has to come from the files. A wrong width
    // stops the test here, before the arrays are compared.
    ASSERT_EQ(original.mapWidth, loaded.mapWidth);
    EXPECT_EQ(original.tileOffsets, loaded.tileOffsets);
    EXPECT_EQ(original.elevations, loaded.elevations);
    EXPECT_EQ(original.paletteOffsets, loaded.paletteOffsets);
    EXPECT_EQ(original.normalTheta, loaded.normalTheta);
    EXPECT_EQ(original.normalPhi, loaded.normalPhi);
    EXPECT_FALSE(loaded.modified);
    EXPECT_EQ(0, loaded.lod);
}

TEST(TheaterLevel, UniformLevelIsStoredAsOneBlock) {
    TempFolder folder;
    TheaterLClass level;
    // 64 posts a side make 4 x 4 blocks. As they are equal, one block of 256 x 9 = 2304 bytes is
    // stored, and the 16 entries name byte 0.
    ASSERT_EQ(0, level.Allocate(64));
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) FillBlock(level, i, j, 3);
    PointAt(level, folder);
    ASSERT_EQ(0, level.Save());
    EXPECT_EQ(2304u, ReadBytes(folder.File("Theater.L0")).size());
    EXPECT_EQ(std::vector<int32_t>(16, 0), Entries(ReadBytes(folder.File("Theater.O0"))));
}

TEST(TheaterLevel, OnlyConsecutiveEqualBlocksShareStorage) {
    struct Case {
        const char* name;
        int seeds[4];
        std::vector<int32_t> entries;
        size_t lBytes;
    };
    // A block is compared with the one just before it, not with the whole file. In A B A A the
    // third block equals the first but follows B, so it is stored again at 4608, and the fourth
    // reuses that copy. In the last row the two B blocks are (0, 1) and (1, 0), neighbours in file
    // order although not in the same row.
    const Case cases[] = {
        {"A B A A", {1, 2, 1, 1}, {0, 2304, 4608, 4608}, 3 * 2304},
        {"A A B B", {1, 1, 2, 2}, {0, 0, 2304, 2304}, 2 * 2304},
        {"A B C D", {1, 2, 3, 4}, {0, 2304, 4608, 6912}, 4 * 2304},
        {"A B B C (shared across the row end)", {1, 2, 2, 3}, {0, 2304, 2304, 4608}, 3 * 2304},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        TempFolder folder;
        TheaterLClass level;
        ASSERT_EQ(0, level.Allocate(32));
        FillBlock(level, 0, 0, test.seeds[0]);
        FillBlock(level, 0, 1, test.seeds[1]);
        FillBlock(level, 1, 0, test.seeds[2]);
        FillBlock(level, 1, 1, test.seeds[3]);
        PointAt(level, folder);
        ASSERT_EQ(0, level.Save());
        EXPECT_EQ(test.entries, Entries(ReadBytes(folder.File("Theater.O0"))));
        const std::vector<uint8_t> lFile = ReadBytes(folder.File("Theater.L0"));
        ASSERT_EQ(test.lBytes, lFile.size());
        // Block (1, 0) sits where its entry says, in post layout.
        const TerrainPost first = DecodePost(&lFile[static_cast<size_t>(test.entries[2])]);
        // Entry 2 belongs to block (1, 0), whose first post is at row 16, column 0. Swapped rows
        // and columns would show up here.
        EXPECT_EQ(level.PostAt(16, 0), first);
    }
}

TEST(TheaterLevel, ProgressPercentagesFollowTheBlockRows) {
    // A 4096-wide level prints after every 16th of its 256 block rows.
    std::vector<int> printed;
    // k counts finished block rows from 1, and a negative result means that nothing is printed.
    // Percentages round up: 16 of 256 is 6.25 and gives 7, 32 of 256 is 12.5 and gives 13.
    for (int k = 1; k <= 256; ++k) {
        if (const int percent = LevelProgressPercent(k, 4096); percent >= 0) printed.push_back(percent);
    }
    EXPECT_EQ((std::vector<int>{7, 13, 19, 25, 32, 38, 44, 50, 57, 63, 69, 75, 82, 88, 94, 100}), printed);
    // A level 128 wide has 8 block rows and so never reaches a 16th.
    for (int k = 1; k <= 8; ++k) EXPECT_EQ(-1, LevelProgressPercent(k, 128));
}

TEST(TheaterLevel, LoadAndSavePrintTheirProgress) {
    struct Case {
        int width;
        std::vector<ConsoleRecord> expected;
    };
    // A width of 512 has 32 block rows, so rows 16 and 32 print. The \r lets the next text
    // overwrite the percentage on the same console line.
    const Case cases[] = {
        {128, {{kAttrDone, "Done\n"}}},
        {512, {{kAttrProgress, " 50%\r"}, {kAttrProgress, "100%\r"}, {kAttrDone, "Done\n"}}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.width);
        TempFolder folder;
        TheaterLClass level;
        ASSERT_EQ(0, level.Allocate(test.width));
        PointAt(level, folder);
        {
            // The inner scope ends the capture of the save before the load gets its own, so
            // neither list holds the other's records.
            ConsoleCapture capture;
            ASSERT_EQ(0, level.Save(capture.Run()));
            EXPECT_EQ(test.expected, capture.Records());
        }
        ConsoleCapture capture;
        ASSERT_EQ(0, level.Load(capture.Run()));
        EXPECT_EQ(test.expected, capture.Records());
    }
}

// A pair that cannot be read whole and exactly is damaged: reading it as
// posts of zeros (as once done) would let the next save make the zeros, or a
// wrong width, permanent.  Each case starts from a valid 2 x 2-block level
// whose L file holds two blocks, and breaks one thing.
TEST(TheaterLevel, DamagedPairsAreRefusedWithTheReason) {
    struct Case {
        const char* name;
        // Edits the contents of both files in memory, before they are written to the folder.
        std::function<void(const TempFolder&, std::vector<uint8_t>& l, std::vector<uint8_t>& o)> damage;
        const char* reasonNames;  // a part of the reason
    };
    // Overwrites entry k in place. The vector must already hold it, as the four-entry table below
    // does for k from 0 to 3.
    const auto entry = [](std::vector<uint8_t>& o, int k, int32_t value) {
        StoreLE32(&o[4 * static_cast<size_t>(k)], static_cast<uint32_t>(value));
    };
    // The valid L file has 4608 bytes, so 4608 is the first offset past its end, and 100 is inside
    // the file but not at the start of a block. Cut to 4304 bytes, the file still holds block 0
    // whole, but the block at 2304 would need to reach 4608. Sizes of 20 and 18 bytes fail on the
    // offset table alone.
    const std::vector<Case> cases = {
        {"entries for 5 blocks, not a square", [](auto&, auto&, auto& o) { o.resize(20, 0); }, "holds 20 bytes"},
        {"a partial entry", [](auto&, auto&, auto& o) { o.resize(18, 0); }, "holds 18 bytes"},
        {"an empty offset file", [](auto&, auto&, auto& o) { o.clear(); }, "holds 0 bytes"},
        {"an entry past the end", [&](auto&, auto&, auto& o) { entry(o, 3, 2 * 2304); }, "entry 3 of"},
        {"a negative entry", [&](auto&, auto&, auto& o) { entry(o, 1, -2304); }, "entry 1 of"},
        {"an entry inside a block", [&](auto&, auto&, auto& o) { entry(o, 2, 100); }, "names byte 100,"},
        {"a truncated level file", [](auto&, auto& l, auto&) { l.resize(2304 + 2000); }, "inside the 4304 bytes"},
        {"an empty level file", [](auto&, auto& l, auto&) { l.clear(); }, "inside the 0 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        // The two stored blocks are used in turn: the entries become 0, 2304, 0, 2304.
        std::vector<uint8_t> lFile(2 * 2304);
        for (size_t i = 0; i < lFile.size(); ++i) lFile[i] = static_cast<uint8_t>(i * 31 + 7);
        std::vector<uint8_t> oFile(16, 0);
        entry(oFile, 1, 2304);
        entry(oFile, 3, 2304);
        c.damage(folder, lFile, oFile);
        WriteBytes(folder.File("Theater.L0"), lFile);
        WriteBytes(folder.File("Theater.O0"), oFile);

        TheaterLClass level;
        PointAt(level, folder);
        std::string damage;
        EXPECT_EQ(kLoadDamaged, level.Load(damage));
        EXPECT_NE(damage.find(c.reasonNames), std::string::npos) << damage;
        EXPECT_NE(damage.find(folder.Path()), std::string::npos) << damage;
        // A refused load leaves the level empty rather than half filled.
        EXPECT_EQ(0, level.mapWidth);
        EXPECT_TRUE(level.elevations.empty());
    }
}

// Anything but two regular files is refused before a byte is read, so a
// named pipe cannot make the load wait for a writer nor a device make it
// read without end.
TEST(TheaterLevel, FilesThatAreNotRegularAreRefused) {
    for (const bool damageL : {true, false}) {
        const std::string damaged = damageL ? "Theater.L0" : "Theater.O0";
        SCOPED_TRACE(damaged);
        // An empty optional stands for a file that is simply not there.
        for (const std::optional<NotAFile> kind : {std::optional<NotAFile>(), std::optional(NotAFile::kFolder),
                                                   std::optional(NotAFile::kPipe), std::optional(NotAFile::kDevice)}) {
            SCOPED_TRACE(kind ? testing::NotAFileName(*kind) : "missing");
            TempFolder folder;
            // Together these are a valid level of one block, 16 posts wide, so the refusal can
            // come only from the file replaced below.
            WriteBytes(folder.File("Theater.L0"), std::vector<uint8_t>(2304, 1));
            WriteBytes(folder.File("Theater.O0"), std::vector<uint8_t>(4, 0));
            std::string path = folder.File(damaged);
            std::filesystem::remove(path);
            if (kind) {
                // The level is given the path that PutNotAFile returns, and the reason is searched
                // for that same path.
                path = testing::PutNotAFile(path, *kind);
                ASSERT_FALSE(path.empty());
            }

            TheaterLClass level;
            PointAt(level, folder);
            (damageL ? level.lFilePath : level.oFilePath) = path;
            std::string damage;
            EXPECT_EQ(kLoadDamaged, level.Load(damage));
            EXPECT_NE(damage.find(path + "\" could not be read: "), std::string::npos) << damage;
        }
    }
}

TEST(TheaterLevel, WidthFollowsOnlyFromASquareOffsetTable) {
    // A size is accepted when it holds n * n whole entries of four bytes, with n at least 1, and
    // the width is then 16 * n. For example 36 bytes are 9 entries, so n is 3 and the width 48. 23
    // bytes end in a partial entry, and 20 bytes are 5 entries, which is no square.
    const std::pair<int64_t, int32_t> rows[] = {
        {-1, 0}, {0, 0}, {3, 0}, {4, 16}, {16, 32}, {20, 0}, {23, 0}, {36, 48}, {262144, 4096}, {262148, 0}};
    for (const auto& [size, width] : rows) EXPECT_EQ(width, LevelWidthForOffsetFileSize(size)) << size;
}

TEST(TheaterLevel, FailedSaveLeavesTheOldFilesIntact) {
    TempFolder folder;
    TheaterLClass level;
    ASSERT_EQ(0, FillSampleLevel(level, {2, 5}, 0));
    PointAt(level, folder);
    ASSERT_EQ(0, level.Save());
    const std::vector<uint8_t> oldL = ReadBytes(folder.File("Theater.L0"));

    // The offset file cannot be created, so neither file may change.
    level.elevations[0] = 12345;
    // Writing to the vector does not set the flag, so it is set by hand. It must survive the
    // failed save, since the change is not on disk yet.
    level.modified = true;
    level.oFilePath = folder.File("no-such-folder/Theater.O0");
    EXPECT_EQ(kOneProblem, level.Save());
    EXPECT_TRUE(level.modified);
    EXPECT_EQ(oldL, ReadBytes(folder.File("Theater.L0")));
    // No partial files are left beside the level.
    int entries = 0;
    // Counts whatever is in the folder; the two level files are the only names allowed.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.Path())) ++entries;
    EXPECT_EQ(2, entries);
}

// A save that cannot write one of its two files reports that one, once:
// the offset file fails after the level file was written in full.
TEST(TheaterLevel, FailedSaveNamesTheFileThatFailed) {
    TempFolder folder;
    TheaterLClass level;
    ASSERT_EQ(0, FillSampleLevel(level, {2, 5}, 0));
    PointAt(level, folder);
    // The problems each save reports, and nothing shown.
    const auto problemsOfSave = [&level](int expectedResult) {
        ProblemTally problems(nullptr);
        RunContext run;
        run.reporter = &problems;
        EXPECT_EQ(expectedResult, level.Save(run));
        return problems.Problems();
    };
    EXPECT_EQ(problemsOfSave(0), std::vector<Problem>{});
    const std::vector<uint8_t> oldL = ReadBytes(level.lFilePath);
    const std::vector<uint8_t> oldO = ReadBytes(level.oFilePath);
    level.elevations[0] = 12345;

    // A read-only file is refused by its permission bits, for root too.
    for (const std::string* readOnly : {&level.lFilePath, &level.oFilePath}) {
        SCOPED_TRACE(*readOnly);
        std::filesystem::permissions(*readOnly, std::filesystem::perms::owner_write, std::filesystem::perm_options::remove);
        EXPECT_EQ(problemsOfSave(kOneProblem),
                  (std::vector<Problem>{{.kind = ProblemKind::kCannotWrite, .file = *readOnly, .reason = EACCES}}));
        std::filesystem::permissions(*readOnly, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
        EXPECT_EQ(oldL, ReadBytes(level.lFilePath));
        EXPECT_EQ(oldO, ReadBytes(level.oFilePath));
    }
    {
        // Held open against replacement by another program (Windows only).
        const testing::FileHeldOpen held(level.oFilePath);
        if (held.Held()) {
            EXPECT_EQ(problemsOfSave(kOneProblem),
                      (std::vector<Problem>{
                          {.kind = ProblemKind::kCannotWrite, .file = level.oFilePath, .reason = kFileInUse}}));
        }
    }
    // A save that works reports nothing.
    EXPECT_EQ(problemsOfSave(0), std::vector<Problem>{});
}

TEST(TheaterLevel, FileNamesMatchWithoutRegardToCase) {
    TempFolder folder;
    TheaterLClass level;
    ASSERT_EQ(0, FillSampleLevel(level, {1, 3}, 0));
    // The names on disk differ in case from those PointAt sets, so the load below has to find them
    // by a match that ignores case.
    level.lFilePath = folder.File("theater.l0");
    level.oFilePath = folder.File("THEATER.O0");
    ASSERT_EQ(0, level.Save());

    TheaterLClass loaded;
    PointAt(loaded, folder);  // Theater.L0 / Theater.O0
    ASSERT_EQ(0, loaded.Load());
    EXPECT_EQ(level.elevations, loaded.elevations);
    // Saving again rewrites the existing files rather than adding new ones.
    loaded.elevations[5] = 77;
    ASSERT_EQ(0, loaded.Save());
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) names.push_back(entry.path().filename().string());
    // Directory order is unspecified, so the names are sorted. Capitals come before small letters,
    // which puts THEATER.O0 first.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"THEATER.O0", "theater.l0"}));
    TheaterLClass again;
    again.lFilePath = folder.File("theater.l0");
    again.oFilePath = folder.File("THEATER.O0");
    ASSERT_EQ(0, again.Load());
    EXPECT_EQ(77, again.elevations[5]);
}

TEST(TheaterLevel, AllocateGivesZeroPosts) {
    TheaterLClass level;
    // Allocate replaces the posts but must leave meaCells alone, so its four elements are still
    // there afterwards.
    level.meaCells.assign(4, 7);
    ASSERT_EQ(0, level.Allocate(48));
    EXPECT_EQ(48, level.mapWidth);
    EXPECT_EQ(48u * 48u, level.tileOffsets.size());
    EXPECT_EQ(TerrainPost{}, level.PostAt(47, 47));
    EXPECT_EQ(4u, level.meaCells.size());
}

}  // namespace
}  // namespace kestrel
