/*
 * Feeds byte vectors to the height-grid parser and checks the grid that comes out. A count, a
 * float spacing and 16-bit samples become a square whose side is the truncated root of the count,
 * and samples beyond that square are dropped. Refused input must leave the caller's grid as it
 * was, which some tests check on a fresh grid and the file test on one already filled. The fixture
 * writes count and samples independently, so the two can be made to disagree.
 */
#include "vistaro/core/height_grid.h"

#include <gtest/gtest.h>

#include <climits>

#include "support/test_support.h"
#include "vistaro/height_grid_fixture.h"

namespace kestrel::vistaro {
namespace {

using testing::HeightGridBytes;

TEST(HeightGrid, ReadsCountSpacingAndSignedSamples) {
    // Both ends of the 16-bit range are included: samples read as unsigned would turn -32768 into
    // 32768.
    const std::vector<int16_t> samples = {0, 1, 2, 3, 4, 5, -6, 32767, -32768};
    HeightGrid grid;
    ASSERT_EQ(ParseHeightGrid(HeightGridBytes(9, 100.0f, samples), grid), kHeightGridOk);
    EXPECT_EQ(grid.gridSide, 3);
    EXPECT_EQ(grid.postSpacing, 100.0f);
    EXPECT_EQ(grid.elevations, samples);
}

TEST(HeightGrid, UsesOnlyTheSquareAndIgnoresWhatFollows) {
    // c = 10 gives n = 3: the tenth sample and the trailing bytes are not part of the grid.
    std::vector<uint8_t> bytes = HeightGridBytes(10, 2.5f, {9, 8, 7, 6, 5, 4, 3, 2, 1, 99});
    bytes.push_back(0xAB);
    HeightGrid grid;
    ASSERT_EQ(ParseHeightGrid(bytes, grid), kHeightGridOk);
    EXPECT_EQ(grid.gridSide, 3);
    EXPECT_EQ(grid.postSpacing, 2.5f);
    EXPECT_EQ(grid.elevations, (std::vector<int16_t>{9, 8, 7, 6, 5, 4, 3, 2, 1}));
}

TEST(HeightGrid, GridSideIsTheTruncatedSingleFloatRoot) {
    struct Case {
        int32_t count;
        int32_t side;
    };
    // Roots of 1 give side 0, because a single post forms no cell. The root of 16785408 is about
    // 4096.9999, and single floats there are about 0.0005 apart, so it rounds to 4097 before it is
    // truncated. INT_MAX has a root of about 46340.95.
    const Case cases[] = {
        {INT_MIN, 0}, {-9, 0}, {0, 0}, {1, 0}, {3, 0}, {4, 2}, {8, 2}, {9, 3}, {65536, 256}, {65537, 256},
        {66049, 257},
        // 4097 x 4097 - 1 rounds up to the next square once taken as a float.
        {16785408, 4097},
        {INT_MAX, 46340},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GridSideForSampleCount(c.count), c.side) << "count " << c.count;
    }
}

TEST(HeightGrid, RefusesCountsThatGiveNoCell) {
    // Four samples are present each time, so only the count can be the reason for the refusal.
    for (int32_t count : {INT_MIN, -4, 0, 1, 3}) {
        HeightGrid grid;
        EXPECT_EQ(ParseHeightGrid(HeightGridBytes(count, 1.0f, {1, 2, 3, 4}), grid), kHeightGridBadSampleCount)
            << "count " << count;
        EXPECT_EQ(grid.gridSide, 0);
    }
}

TEST(HeightGrid, RefusesEveryTruncation) {
    const std::vector<uint8_t> full = HeightGridBytes(9, 100.0f, {0, 1, 2, 3, 4, 5, 6, 7, 8});
    for (size_t length = 0; length < full.size(); ++length) {
        HeightGrid grid;
        const int result = ParseHeightGrid(std::span(full).first(length), grid);
        // The full file has 26 bytes: lengths 0 to 7 lack part of the header, 8 to 25 part of the
        // samples.
        EXPECT_EQ(result, length < 8 ? kHeightGridMissingHeader : kHeightGridMissingSamples) << "length " << length;
        EXPECT_TRUE(grid.elevations.empty());
    }
}

TEST(HeightGrid, HugeCountInASmallFileIsRefusedBeforeAllocating) {
    HeightGrid grid;
    // A side of 46340 would need over 4 GB of samples, while the file holds 8 bytes of them. The
    // size must be compared before any storage is made.
    EXPECT_EQ(ParseHeightGrid(HeightGridBytes(INT_MAX, 1.0f, {1, 2, 3, 4}), grid), kHeightGridMissingSamples);
}

TEST(HeightGrid, FileWrapperReadsAndRefuses) {
    kestrel::testing::TempFolder folder;
    const std::string good = folder.File("grid.raw");
    kestrel::testing::WriteBytes(good, HeightGridBytes(4, 50.0f, {1, -2, 3, -4}));
    HeightGrid grid;
    ASSERT_EQ(ReadHeightGridFile(good, grid), kHeightGridOk);
    EXPECT_EQ(grid.elevations, (std::vector<int16_t>{1, -2, 3, -4}));

    const std::string empty = folder.File("empty.raw");
    kestrel::testing::WriteBytes(empty, {});
    // The grid from the good read is passed in again on purpose, so that the last check can tell
    // whether a refusal touched it.
    EXPECT_EQ(ReadHeightGridFile(empty, grid), kHeightGridMissingHeader);
    EXPECT_EQ(ReadHeightGridFile(folder.File("missing.raw"), grid), kHeightGridCannotOpen);
    // The refused reads leave the last good grid alone.
    EXPECT_EQ(grid.gridSide, 2);
}

TEST(HeightGrid, RefusalMessageNamesThePathAsTyped) {
    EXPECT_EQ(TerrainFileNotValidMessage("maps\\korea.hgt"), "The Terrain file (maps\\korea.hgt) is not valid.");
    EXPECT_NE(DescribeHeightGridResult(kHeightGridMissingSamples), DescribeHeightGridResult(kHeightGridCannotOpen));
}

}  // namespace
}  // namespace kestrel::vistaro
