/*
 * Builds indexed TGA files byte by byte, hands them to TGAImageClass and compares its fields and
 * return codes with values worked out by hand. MakeTga supplies a valid file, and the refusal
 * tests patch or cut that file, so a refusal comes from the change and not from the base. Other
 * tests go through a temporary folder with Load and Save, or start from Create instead of a file.
 * No state passes from one test to another, because images and folders are locals.
 */
#include "core/tga_image.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/byte_order.h"
#include "support/test_support.h"

namespace kestrel {
namespace {

using testing::ReadBytes;
using testing::TempFolder;
using testing::WriteBytes;

// A valid indexed image: colour map entry i is (blue i, green 255 - i,
// red i ^ 0x5a), pixel k is 7k + 3.
std::vector<uint8_t> MakeTga(uint16_t side, uint8_t idLength = 0, uint8_t descriptor = 0) {
    // The 18 header bytes start at zero, and the lines below set those that matter here. Sizes are
    // little-endian 16-bit values at offsets 5, 12 and 14. MakeTga(4) gives 18 + 768 + 16 = 802
    // bytes.
    std::vector<uint8_t> bytes(18, 0);
    bytes[0] = idLength;
    bytes[1] = 1;
    bytes[2] = 1;
    StoreLE16(&bytes[5], 256);
    bytes[7] = 24;
    StoreLE16(&bytes[12], side);
    StoreLE16(&bytes[14], side);
    bytes[16] = 8;
    bytes[17] = descriptor;
    // The identification text sits between the header and the colour map, so its length moves
    // everything after it. The letters start again at A after 26.
    for (int i = 0; i < idLength; ++i) bytes.push_back(static_cast<uint8_t>('A' + i % 26));
    for (int i = 0; i < 256; ++i) {
        bytes.push_back(static_cast<uint8_t>(i));
        bytes.push_back(static_cast<uint8_t>(255 - i));
        bytes.push_back(static_cast<uint8_t>(i ^ 0x5a));
    }
    // side is widened to size_t before the product, which keeps large sides from overflowing int.
    // The cast keeps the low byte: pixel 36 is 255 and pixel 37 wraps to 6.
    for (size_t k = 0; k < static_cast<size_t>(side) * side; ++k) bytes.push_back(static_cast<uint8_t>(7 * k + 3));
    return bytes;
}

TEST(TgaImage, LoadsColourMapIntoPaletteAndKeepsPixelsInFileOrder) {
    const std::vector<uint8_t> bytes = MakeTga(4);
    TGAImageClass image;
    ASSERT_EQ(image.LoadFromBytes(bytes), kTgaOk);
    EXPECT_EQ(image.width, 4);
    EXPECT_EQ(image.height, 4);
    // The palette has four bytes for each of 256 entries, while the file has three. Entry 1 is 1,
    // 254, 0x5b in the file and must become 0x5b, 254, 1, 255.
    ASSERT_EQ(image.palette.size(), 1024u);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(image.palette[4 * i], i ^ 0x5a) << i;       // red
        EXPECT_EQ(image.palette[4 * i + 1], 255 - i) << i;    // green
        EXPECT_EQ(image.palette[4 * i + 2], i) << i;          // blue
        EXPECT_EQ(image.palette[4 * i + 3], 255) << i;
    }
    ASSERT_EQ(image.pixels.size(), 16u);
    for (size_t k = 0; k < 16; ++k) EXPECT_EQ(image.pixels[k], static_cast<uint8_t>(7 * k + 3));
    EXPECT_TRUE(image.imageId.empty());
    EXPECT_FALSE(image.topToBottom);
    EXPECT_FALSE(image.rightToLeft);
}

TEST(TgaImage, IdentificationFieldIsSkippedOnLoadAndWrittenBackOnSave) {
    TempFolder folder;
    const std::vector<uint8_t> bytes = MakeTga(4, 20);
    WriteBytes(folder.File("in.tga"), bytes);
    TGAImageClass image;
    ASSERT_EQ(image.Load(folder.File("in.tga")), kTgaOk);
    ASSERT_EQ(image.imageId.size(), 20u);
    EXPECT_EQ(image.imageId[0], 'A');
    // If the 20 bytes were not skipped, palette[0] would be 'C', the third letter of the field,
    // instead of 0x5a.
    EXPECT_EQ(image.palette[0], 0x5a);
    EXPECT_EQ(image.pixels[0], 3);

    ASSERT_EQ(image.Save(folder.File("out.tga")), 0);
    const std::vector<uint8_t> saved = ReadBytes(folder.File("out.tga"));
    // Save appends a 26-byte footer that the input did not have, so 822 bytes become 848. The part
    // before it must match the input exactly, which also shows that the colour order is turned
    // back.
    ASSERT_EQ(saved.size(), bytes.size() + 26);
    EXPECT_EQ(std::vector<uint8_t>(saved.begin(), saved.begin() + static_cast<long>(bytes.size())), bytes);
    const std::vector<uint8_t> footer(saved.end() - 26, saved.end());
    // Eight zeros, 17 characters and a closing zero make up the 26 bytes.
    std::vector<uint8_t> expectedFooter(8, 0);
    for (const char c : std::string("TRUEVISION-XFILE.")) expectedFooter.push_back(static_cast<uint8_t>(c));
    expectedFooter.push_back(0);
    EXPECT_EQ(footer, expectedFooter);
}

TEST(TgaImage, DescriptorBitsAreRecordedButPixelsAreNotReordered) {
    TGAImageClass image;
    // Bit 0x20 sets topToBottom and bit 0x10 sets rightToLeft. Pixel 15 is still 108, so whoever
    // uses the pixels has to apply the flags. The same image is loaded twice to show that the
    // second load clears the first one's flag.
    ASSERT_EQ(image.LoadFromBytes(MakeTga(4, 0, 0x20)), kTgaOk);
    EXPECT_TRUE(image.topToBottom);
    EXPECT_FALSE(image.rightToLeft);
    EXPECT_EQ(image.pixels[0], 3);
    EXPECT_EQ(image.pixels[15], static_cast<uint8_t>(7 * 15 + 3));
    ASSERT_EQ(image.LoadFromBytes(MakeTga(4, 0, 0x10)), kTgaOk);
    EXPECT_FALSE(image.topToBottom);
    EXPECT_TRUE(image.rightToLeft);
}

// One patch to a valid file: value overwrites the bytes from offset on, and expected is the code
// the load must then return.
struct HeaderCase {
    const char* name;
    size_t offset;
    std::vector<uint8_t> value;
    int expected;
};

TEST(TgaImage, RefusedKindsAndSizesGiveTheirCodes) {
    // Sizes are written low byte first, so 40000 (0x9c40) is 0x40, 0x9c. Some rows would fail a
    // later check too: 1024 x 512 needs far more than the 16 pixels present, yet the square check
    // must answer first. The 5 x 5 row passes the header checks and then lacks 9 of its 25 pixels.
    const HeaderCase cases[] = {
        {"true colour", 2, {2}, kTgaNotIndexed},
        {"run-length colour-mapped", 2, {9}, kTgaNotIndexed},
        {"no colour map", 1, {0}, kTgaNoColorMap},
        {"32-bit colour map", 7, {32}, kTgaColorMapNot24Bit},
        {"16-bit pixels", 16, {16}, kTgaPixelsNot8Bit},
        {"16-entry colour map", 5, {16, 0}, kTgaColorMapNot256},
        {"1024 x 512", 12, {0x00, 0x04, 0x00, 0x02}, kTgaNotSquare},
        {"0 x 0", 12, {0, 0, 0, 0}, kTgaZeroSize},
        {"40000 a side", 12, {0x40, 0x9c, 0x40, 0x9c}, kTgaTooLarge},
        {"pixels beyond the end", 12, {5, 0, 5, 0}, kTgaTruncated},
    };
    for (const HeaderCase& c : cases) {
        std::vector<uint8_t> bytes = MakeTga(4);
        std::copy(c.value.begin(), c.value.end(), bytes.begin() + static_cast<long>(c.offset));
        TGAImageClass image;
        EXPECT_EQ(image.LoadFromBytes(bytes), c.expected) << c.name;
        EXPECT_TRUE(image.pixels.empty()) << c.name;
    }
}

TEST(TgaImage, KindChecksComeBeforeSizeChecks) {
    std::vector<uint8_t> bytes = MakeTga(4);
    // Both the image type and the sizes are now wrong, and the code for the type is expected.
    bytes[2] = 2;
    StoreLE16(&bytes[12], 0);
    StoreLE16(&bytes[14], 0);
    TGAImageClass image;
    EXPECT_EQ(image.LoadFromBytes(bytes), kTgaNotIndexed);
    // The first failing check wins: no colour map and 16-bit pixels.
    bytes = MakeTga(4);
    bytes[1] = 0;
    bytes[16] = 16;
    EXPECT_EQ(image.LoadFromBytes(bytes), kTgaNoColorMap);
}

TEST(TgaImage, EveryTruncationOfAValidFileIsRefused) {
    // The file has 18 + 5 + 768 + 9 = 800 bytes, so the cuts from 0 to 799 fall in the header, the
    // identification, the colour map and the pixels in turn. An empty input gets the same code as
    // the others.
    const std::vector<uint8_t> bytes = MakeTga(3, 5);
    for (size_t length = 0; length < bytes.size(); ++length) {
        TGAImageClass image;
        const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<long>(length));
        EXPECT_EQ(image.LoadFromBytes(cut), kTgaTruncated) << length;
        EXPECT_TRUE(image.pixels.empty());
    }
    // Bytes after the pixels (such as a footer) are fine.
    std::vector<uint8_t> longer = bytes;
    longer.resize(bytes.size() + 26, 0);
    TGAImageClass image;
    EXPECT_EQ(image.LoadFromBytes(longer), kTgaOk);
}

TEST(TgaImage, FileLoadingMatchesMemoryLoading) {
    TempFolder folder;
    TGAImageClass image;
    // A folder is reported like a missing file. The same image is used again below, so a failed
    // load must not spoil the next one.
    EXPECT_EQ(image.Load(folder.File("missing.tga")), kTgaCannotOpen);
    EXPECT_EQ(image.Load(folder.Path()), kTgaCannotOpen);

    const std::vector<uint8_t> bytes = MakeTga(8);
    WriteBytes(folder.File("Image.TGA"), bytes);
    ASSERT_EQ(image.Load(folder.File("image.tga")), kTgaOk);  // names match without case
    EXPECT_EQ(image.pixels.size(), 64u);
    // This file lacks just its last pixel, 849 of 850 bytes; the next one ends inside the header.
    WriteBytes(folder.File("short.tga"), std::vector<uint8_t>(bytes.begin(), bytes.end() - 1));
    EXPECT_EQ(image.Load(folder.File("short.tga")), kTgaTruncated);
    WriteBytes(folder.File("header.tga"), std::vector<uint8_t>(bytes.begin(), bytes.begin() + 10));
    EXPECT_EQ(image.Load(folder.File("header.tga")), kTgaTruncated);
}

TEST(TgaImage, LoadMessages) {
    // The codes are plain numbers here, so renumbering the constants and messages together still
    // has to satisfy this table. Codes 9 to 11 share one text.
    EXPECT_STREQ(TgaLoadMessage(1), "ERROR: Could not open TGA file.");
    EXPECT_STREQ(TgaLoadMessage(2), "ERROR: TGA file is not indexed.");
    EXPECT_STREQ(TgaLoadMessage(3), "ERROR: TGA file doesn't contain a palette.");
    EXPECT_STREQ(TgaLoadMessage(4), "ERROR: Palette colors in TGA file are not 24bit.");
    EXPECT_STREQ(TgaLoadMessage(5), "ERROR: Image data in TGA file are not 8bit.");
    EXPECT_STREQ(TgaLoadMessage(6), "ERROR: Palette in TGA file does not have 256 colors.");
    EXPECT_STREQ(TgaLoadMessage(7), "ERROR: TGA file is not square.");
    EXPECT_STREQ(TgaLoadMessage(8), "ERROR: TGA file's dimensions are zero (Width/Height).");
    for (int code = 9; code <= 11; ++code) EXPECT_STREQ(TgaLoadMessage(code), "ERROR: Could not allocate memory for TGA file.");
}

TEST(TgaImage, CreateThenSaveWritesTheCreateHeaderAndFooter) {
    TempFolder folder;
    TGAImageClass image;
    ASSERT_EQ(image.Create(1024), 0);
    EXPECT_EQ(image.width, 1024);
    ASSERT_EQ(image.palette.size(), 1024u);
    ASSERT_EQ(image.pixels.size(), 1024u * 1024u);
    // The values wrap at 256, and the fourth bytes differ from 255 at first: palette[3] is 9. The
    // file has no place for that byte.
    for (size_t i = 0; i < 1024; ++i) image.palette[i] = static_cast<uint8_t>(i * 3);
    image.pixels[0] = 9;
    image.pixels[1024 * 1024 - 1] = 200;
    ASSERT_EQ(image.Save(folder.File("big.tga")), 0);

    const std::vector<uint8_t> saved = ReadBytes(folder.File("big.tga"));
    ASSERT_EQ(saved.size(), 18u + 768u + 1048576u + 26u);
    // Low byte first, the 256 entries are 0, 1 at offset 5, and the side of 1024 is 0, 4 at
    // offsets 12 and 14.
    const std::vector<uint8_t> expectedHeader = {0, 1, 1, 0, 0, 0, 1, 24, 0, 0, 0, 0, 0, 4, 0, 4, 8, 0};
    EXPECT_EQ(std::vector<uint8_t>(saved.begin(), saved.begin() + 18), expectedHeader);
    // Colour map entries are blue, green, red from the palette's red, green, blue.
    EXPECT_EQ(saved[18], image.palette[2]);
    EXPECT_EQ(saved[19], image.palette[1]);
    EXPECT_EQ(saved[20], image.palette[0]);
    EXPECT_EQ(saved[18 + 3 * 255], image.palette[4 * 255 + 2]);
    EXPECT_EQ(saved[18 + 768], 9);
    EXPECT_EQ(saved[18 + 768 + 1048575], 200);

    TGAImageClass again;
    ASSERT_EQ(again.Load(folder.File("big.tga")), kTgaOk);
    // The fourth byte comes back as 255 whatever the saved image held, so a round trip does not
    // keep it.
    for (size_t i = 0; i < 256; ++i) {
        EXPECT_EQ(again.palette[4 * i], image.palette[4 * i]);
        EXPECT_EQ(again.palette[4 * i + 2], image.palette[4 * i + 2]);
        EXPECT_EQ(again.palette[4 * i + 3], 255);
    }
    EXPECT_EQ(again.pixels, image.pixels);
}

TEST(TgaImage, SaveIntoAMissingFolderAndOversizedCreateFail) {
    TempFolder folder;
    TGAImageClass image;
    ASSERT_EQ(image.Create(4), 0);
    // Save does not make the folder it is asked to write into.
    EXPECT_EQ(image.Save(folder.File("no-such-folder/x.tga")), kTgaCannotWrite);
    EXPECT_EQ(image.Create(40000), kTgaCreateNoMemoryPixels);
}

}  // namespace
}  // namespace kestrel
