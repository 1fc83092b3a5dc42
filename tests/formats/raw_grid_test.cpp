#include "formats/raw_grid.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "formats/read_only_file.h"
#include "support/test_support.h"

namespace kestrel {
namespace {

using testing::TempFolder;
using testing::WriteBytes;

// A raw elevation grid read as the tools read one: its width from its size,
// then exactly width x width little-endian values from its start.
TEST(RawGrid, ElevationsAreReadByTheSizeOfTheFile) {
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        int32_t width;
        std::vector<int16_t> values;
    } rows[] = {
        {"empty", {}, 0, {}},
        {"shorter than one element", {7}, 0, {}},
        {"one post", {0x34, 0x12}, 1, {0x1234}},
        {"four posts, negative", {0xff, 0xff, 2, 0, 3, 0, 0x00, 0x80}, 2, {-1, 2, 3, -32768}},
        // Not square: 5 whole posts make a 2 x 2 grid, the rest is ignored.
        {"five posts and a byte", {1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6}, 2, {1, 2, 3, 4}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TempFolder folder;
        WriteBytes(folder.File("grid.raw"), row.bytes);
        ReadOnlyFile file(folder.File("grid.raw"));
        ASSERT_TRUE(file.IsOpen());
        const int32_t width = RawGridWidthForSize(file.Size(), 2);
        EXPECT_EQ(row.width, width);
        ElevationGrid grid;
        ASSERT_TRUE(AllocateRawGrid(width, grid.values));
        ASSERT_TRUE(ReadRawGrid(file, grid.values));
        EXPECT_EQ(row.values, std::vector<int16_t>(grid.values.begin(), grid.values.end()));
    }
}

TEST(RawGrid, WhatIsNoFileOrTooShortIsRefused) {
    TempFolder folder;
    std::filesystem::create_directory(folder.File("folder.raw"));
    EXPECT_FALSE(ReadOnlyFile(folder.File("folder.raw")).IsOpen());
    EXPECT_EQ(0, RawGridWidthForSize(-1, 2));  // the size of a file that cannot be opened

    // A grid allocated larger than the file holds cannot be filled: no
    // value is made up.
    WriteBytes(folder.File("short.raw"), {1, 0, 2, 0});
    ReadOnlyFile file(folder.File("short.raw"));
    ElevationGrid grid;
    ASSERT_TRUE(AllocateRawGrid(2, grid.values));
    EXPECT_FALSE(ReadRawGrid(file, grid.values));
    EXPECT_TRUE(grid.values.empty());
}

}  // namespace
}  // namespace kestrel
