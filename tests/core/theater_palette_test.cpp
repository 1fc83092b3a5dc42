#include "core/theater_palette.h"

#include <gtest/gtest.h>

#include <vector>

#include "console/console.h"
#include "core/file_system.h"
#include "support/test_support.h"
#include "support/console_capture.h"

namespace kestrel {
namespace {

using testing::ReadBytes;
using testing::TempFolder;
using testing::WriteBytes;

std::vector<uint8_t> MapBytes(size_t size) {
    std::vector<uint8_t> bytes(size);
    // The low byte of i * 13 + 1 repeats after 256 steps, so a read that starts a few bytes off
    // gives different values.
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 13 + 1);
    return bytes;
}

TheaterPalette Ramp(uint8_t start) {
    TheaterPalette palette{};
    // Values wrap past 255: Ramp(77) reaches 0 at index 179.
    for (size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<uint8_t>(start + i);
    return palette;
}

TEST(TheaterPalette, ReadsTheBlockAtByte28) {
    TempFolder folder;
    const std::vector<uint8_t> map = MapBytes(1052 + 100);
    WriteBytes(folder.File("Theater.map"), map);
    ConsoleCapture console;
    TheaterPalette palette{};
    EXPECT_TRUE(ReadTheaterPalette(folder.File("THEATER.MAP"), palette, console.Run()));
    EXPECT_TRUE(std::equal(palette.begin(), palette.end(), map.begin() + 28));
    const std::vector<ConsoleRecord> expected = {{15, "*Reading Palette from theater.map...\n"}, {10, "*Done\n"}};
    EXPECT_EQ(console.Records(), expected);
}

TEST(TheaterPalette, ReadOfAShortMapGivesZeros) {
    TempFolder folder;
    WriteBytes(folder.File("Theater.map"), MapBytes(1051));
    // The palette starts out filled, so the zeros expected below must come from the failed read,
    // even though the map is just one byte short.
    TheaterPalette palette = Ramp(5);
    EXPECT_FALSE(ReadTheaterPalette(folder.File("Theater.map"), palette));
    EXPECT_EQ(palette, TheaterPalette{});
}

TEST(TheaterPalette, WriteReplacesOnlyThePaletteBytes) {
    // The smallest map ends with the palette; the larger one has bytes after it that must survive.
    for (const size_t size : {size_t{1052}, size_t{4000}}) {
        TempFolder folder;
        const std::vector<uint8_t> map = MapBytes(size);
        WriteBytes(folder.File("Theater.map"), map);
        const TheaterPalette palette = Ramp(77);
        ConsoleCapture console;
        EXPECT_EQ(WriteTheaterPalette(folder.File("theater.MAP"), palette, console.Run()), 0);
        const std::vector<ConsoleRecord> expected = {{15, "Writing palette to theater.map...\n"}, {10, "Done\n"}};
        EXPECT_EQ(console.Records(), expected);

        std::vector<uint8_t> wanted = map;
        std::copy(palette.begin(), palette.end(), wanted.begin() + 28);
        EXPECT_EQ(ReadBytes(folder.File("Theater.map")), wanted) << size;
    }
}

TEST(TheaterPalette, WriteRefusesMissingEmptyAndShortMaps) {
    // -1 stands for no file at all. 27 ends before the palette starts, and 1051 ends one byte too
    // early.
    for (const int size : {-1, 0, 27, 1051}) {
        TempFolder folder;
        const std::vector<uint8_t> map = MapBytes(size < 0 ? 0 : static_cast<size_t>(size));
        if (size >= 0) WriteBytes(folder.File("Theater.map"), map);
        ConsoleCapture console;
        EXPECT_EQ(WriteTheaterPalette(folder.File("Theater.map"), Ramp(1), console.Run()), 256) << size;
        const std::vector<ConsoleRecord> expected = {
            {15, "Writing palette to theater.map...\n"},
            {12, "ERROR: Not valid \"theater.map\" file. Palette is not saved.\n"}};
        EXPECT_EQ(console.Records(), expected);
        if (size >= 0) {
            EXPECT_EQ(ReadBytes(folder.File("Theater.map")), map) << size;
        } else {
            // A refused write must not create the map.
            EXPECT_FALSE(FileExists(folder.File("Theater.map")));
        }
    }
}

}  // namespace
}  // namespace kestrel
