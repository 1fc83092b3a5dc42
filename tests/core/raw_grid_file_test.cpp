#include "core/raw_grid_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "support/test_support.h"

namespace kestrel {
namespace {

using testing::TempFolder;
using testing::WriteBytes;

// A raw elevation grid read as the tools read one: its width from its size,
// then exactly width x width little-endian values from its start, within
// the limits its reader sets.
TEST(RawGrid, ElevationsAreReadByTheSizeOfTheFileWithinTheLimits) {
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        RawGridLimits limits;
        RawGridStatus status;
        int32_t width;
        std::vector<int16_t> values;
    } rows[] = {
        {"empty", {}, {}, RawGridStatus::kRead, 0, {}},
        {"shorter than one element", {7}, {}, RawGridStatus::kRead, 0, {}},
        {"one post", {0x34, 0x12}, {}, RawGridStatus::kRead, 1, {0x1234}},
        {"four posts, negative", {0xff, 0xff, 2, 0, 3, 0, 0x00, 0x80}, {}, RawGridStatus::kRead, 2, {-1, 2, 3, -32768}},
        // Not square: 5 whole posts make a 2 x 2 grid, the rest is ignored...
        {"five posts and a byte", {1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6}, {}, RawGridStatus::kRead, 2, {1, 2, 3, 4}},
        // ...unless the reader wants the square alone.
        {"five posts, exact size", {1, 0, 2, 0, 3, 0, 4, 0, 5, 0}, {.exactSize = true}, RawGridStatus::kWidthRefused, 2, {}},
        {"half a post more, exact size", {1, 0, 2, 0, 3, 0, 4, 0, 5}, {.exactSize = true}, RawGridStatus::kWidthRefused, 2, {}},
        {"four posts, exact size", {1, 0, 2, 0, 3, 0, 4, 0}, {.exactSize = true}, RawGridStatus::kRead, 2, {1, 2, 3, 4}},
        {"empty, at least one post", {}, {.minWidth = 1}, RawGridStatus::kWidthRefused, 0, {}},
        {"narrower than the least", {1, 0, 2, 0, 3, 0, 4, 0}, {.minWidth = 3}, RawGridStatus::kWidthRefused, 2, {}},
        {"wider than the most", {1, 0, 2, 0, 3, 0, 4, 0}, {.maxWidth = 1}, RawGridStatus::kWidthRefused, 2, {}},
        {"not a multiple of the step", {1, 0, 2, 0, 3, 0, 4, 0}, {.widthStep = 3}, RawGridStatus::kWidthRefused, 2, {}},
        {"a multiple of the step", {1, 0, 2, 0, 3, 0, 4, 0}, {.widthStep = 2}, RawGridStatus::kRead, 2, {1, 2, 3, 4}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TempFolder folder;
        WriteBytes(folder.File("grid.raw"), row.bytes);
        ElevationGrid grid;
        std::vector<int32_t> announced;
        const RawGridRead read = ReadRawGridFile(folder.File("grid.raw"), row.limits, grid.values,
                                                 [&](int32_t width) { announced.push_back(width); });
        EXPECT_EQ(row.status, read.status);
        EXPECT_EQ(static_cast<int64_t>(row.bytes.size()), read.size);
        EXPECT_EQ(row.width, read.width);
        EXPECT_EQ(row.values, std::vector<int16_t>(grid.values.begin(), grid.values.end()));
        // The reader is told the width just before the values are read, and
        // only then.
        if (row.status == RawGridStatus::kRead) {
            EXPECT_EQ(std::vector<int32_t>{row.width}, announced);
        } else {
            EXPECT_TRUE(announced.empty());
        }
    }
}

TEST(RawGrid, TileNumbersAreThirtyTwoBitsWide) {
    TempFolder folder;
    WriteBytes(folder.File("tiles.raw"), {1, 0, 0, 0, 0xff, 0xff, 0xff, 0xff, 0, 0, 0, 0x80, 4, 3, 2, 1, 9});
    TileOffsetGrid grid;
    const RawGridRead read = ReadRawGridFile(folder.File("tiles.raw"), {}, grid.values);
    ASSERT_EQ(RawGridStatus::kRead, read.status);
    EXPECT_EQ(2, read.width);
    EXPECT_EQ((std::vector<int32_t>{1, -1, INT32_MIN, 0x01020304}),
              std::vector<int32_t>(grid.values.begin(), grid.values.end()));
}

TEST(RawGrid, WhatIsNoFileOrCannotBeHeldIsRefused) {
    TempFolder folder;
    ElevationGrid grid;
    std::filesystem::create_directory(testing::FsPath(folder.File("folder.raw")));
    for (const char* name : {"folder.raw", "missing.raw"}) {
        SCOPED_TRACE(name);
        const RawGridRead read = ReadRawGridFile(folder.File(name), {}, grid.values);
        EXPECT_EQ(RawGridStatus::kCannotOpen, read.status);
        EXPECT_NE(0, read.error);
        EXPECT_EQ(0, read.width);
    }

    // A sparse file of 4 TB announces a grid no machine can hold: refused
    // as no memory, before a byte is read.
    std::error_code error;
    {
        WriteBytes(folder.File("huge.raw"), {});
        std::filesystem::resize_file(testing::FsPath(folder.File("huge.raw")), uint64_t{1} << 42, error);
    }
    if (error) GTEST_SKIP() << "no sparse file here: " << error.message();
    bool announced = false;
    const RawGridRead read =
        ReadRawGridFile(folder.File("huge.raw"), {}, grid.values, [&](int32_t) { announced = true; });
    EXPECT_EQ(RawGridStatus::kNoMemory, read.status);
    EXPECT_EQ(1482910, read.width);
    EXPECT_FALSE(announced);
    EXPECT_TRUE(grid.values.empty());
}

}  // namespace
}  // namespace kestrel
