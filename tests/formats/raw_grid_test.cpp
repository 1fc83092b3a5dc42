// The raw grids' bytes: the elevation grid's encoding and the values read
// byte for byte from a file put in host order.  Reading grid files is
// tested in tests/core/raw_grid_file_test.cpp.

#include "formats/raw_grid.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace kestrel {
namespace {

// Elevations to bytes and back: little-endian, two bytes a post, in order,
// the extremes of the range included.
TEST(RawGrid, ElevationsEncodeLittleEndianAndReadBack) {
    const struct {
        const char* name;
        std::vector<int16_t> values;
        std::vector<uint8_t> bytes;
    } rows[] = {
        {"no posts", {}, {}},
        {"one post", {0x1234}, {0x34, 0x12}},
        {"four posts, negative", {-1, 2, 3, -32768}, {0xff, 0xff, 2, 0, 3, 0, 0x00, 0x80}},
        {"the largest", {32767, 256}, {0xff, 0x7f, 0x00, 0x01}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.bytes, EncodeElevationGrid(row.values));
        std::vector<int16_t> read(row.bytes.size() / 2);
        if (!read.empty()) std::memcpy(read.data(), row.bytes.data(), row.bytes.size());
        RawGridValuesToHostOrder(read);
        EXPECT_EQ(row.values, read);
    }
}

TEST(RawGrid, TileNumbersInFileOrderBecomeHostValues) {
    const std::vector<uint8_t> bytes = {1, 0, 0, 0, 0xff, 0xff, 0xff, 0xff, 0, 0, 0, 0x80, 4, 3, 2, 1};
    std::vector<int32_t> values(bytes.size() / 4);
    std::memcpy(values.data(), bytes.data(), bytes.size());
    RawGridValuesToHostOrder(values);
    EXPECT_EQ((std::vector<int32_t>{1, -1, INT32_MIN, 0x01020304}), values);
}

}  // namespace
}  // namespace kestrel
