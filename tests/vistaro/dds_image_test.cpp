// The viewer's DDS reader: uncompressed and DXT1/3/5 top levels, and the
// files it refuses.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "vistaro/address_space_limit.h"
#include "vistaro/core/dds_image.h"

namespace kestrel::vistaro {
namespace {

// Stores the value low byte first by shifting, whatever the byte order of the machine: 0x20534444
// at 0 becomes 44 44 53 20, the letters "DDS ". It overwrites four bytes that must exist already
// and never grows the vector.
void Put32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    for (int k = 0; k < 4; ++k) bytes[at + k] = static_cast<uint8_t>(value >> (8 * k));
}

// Header for a width x height texture; pixel format flags, FourCC, bits and masks.
std::vector<uint8_t> Header(uint32_t width, uint32_t height, uint32_t flags, uint32_t fourCc, uint32_t bits = 0,
                            uint32_t r = 0, uint32_t g = 0, uint32_t b = 0, uint32_t a = 0) {
    // Four bytes of magic and the 124-byte header make 128, so pixel data can be appended straight
    // after it. Fields that are not set below stay zero.
    std::vector<uint8_t> bytes(128, 0);
    Put32(bytes, 0, 0x20534444);
    Put32(bytes, 4, 124);
    // The height comes before the width in the file, the reverse of the parameter order; swapping
    // them would go unnoticed in the square images.
    Put32(bytes, 12, height);
    Put32(bytes, 16, width);
    Put32(bytes, 76, 32);
    Put32(bytes, 80, flags);
    Put32(bytes, 84, fourCc);
    Put32(bytes, 88, bits);
    Put32(bytes, 92, r);
    Put32(bytes, 96, g);
    Put32(bytes, 100, b);
    Put32(bytes, 104, a);
    return bytes;
}

// Each code is four ASCII letters read as a little-endian number: 0x31545844 is stored as 44 58 54
// 31, "DXT1".
constexpr uint32_t kDxt1 = 0x31545844, kDxt3 = 0x33545844, kDxt5 = 0x35545844;

std::vector<uint8_t> Pixel(const DdsImage& image, int x, int y) {
    // Rows follow each other without padding, four bytes a pixel. Nothing checks x and y here, so
    // a test has to assert a successful decode first.
    const auto* p = image.rgba.data() + (static_cast<size_t>(y) * image.width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

TEST(DdsImage, UncompressedPixelsThroughTheirMasks) {
    // 2 x 1, 32-bit BGRA as most tools write it, then 16-bit 5:6:5.
    auto bgra = Header(2, 1, 0x41, 0, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000);
    // Read as a little-endian word, the first pixel is 0x281E140A. The red mask 0x00FF0000 picks
    // its third byte, 30, and the blue mask the first, 10, so the output order is the reverse of
    // the file's for these two.
    bgra.insert(bgra.end(), {10, 20, 30, 40, 0xFF, 0x80, 0x00, 0xFF});
    DdsImage image;
    ASSERT_EQ(DecodeDdsImage(bgra, image), kDdsOk);
    EXPECT_EQ(Pixel(image, 0, 0), (std::vector<uint8_t>{30, 20, 10, 40}));
    EXPECT_EQ(Pixel(image, 1, 0), (std::vector<uint8_t>{0x00, 0x80, 0xFF, 0xFF}));

    auto rgb565 = Header(1, 1, 0x40, 0, 16, 0xF800, 0x07E0, 0x001F);
    rgb565.insert(rgb565.end(), {0x1F, 0xF8});  // red 31, blue 31, green 0
    ASSERT_EQ(DecodeDdsImage(rgb565, image), kDdsOk);
    // The 5-bit channels have to stretch to the full range, 31 to 255. No alpha mask was given,
    // and such a pixel must come out opaque rather than with alpha 0.
    EXPECT_EQ(Pixel(image, 0, 0), (std::vector<uint8_t>{255, 0, 255, 255}));

    // A 30-bit red channel: full scale must stay 255, half scale 128.
    auto wide = Header(2, 1, 0x40, 0, 32, 0x3FFFFFFF, 0, 0);
    // The two pixels are 0x3FFFFFFF and 0x20000000. Half scale is 127.5 of 255, which must round
    // up to 128. Scaling by 255 needs more than 32 bits here, as 0x3FFFFFFF * 255 would overflow
    // them.
    wide.insert(wide.end(), {0xFF, 0xFF, 0xFF, 0x3F, 0x00, 0x00, 0x00, 0x20});
    ASSERT_EQ(DecodeDdsImage(wide, image), kDdsOk);
    EXPECT_EQ(Pixel(image, 0, 0)[0], 255);
    EXPECT_EQ(Pixel(image, 1, 0)[0], 128);
}

TEST(DdsImage, CompressedBlocks) {
    // DXT1 with colour 0 > colour 1: four opaque colours; 6 x 5 crosses blocks.
    auto dxt1 = Header(6, 5, 0x4, kDxt1);
    // A size of 6 x 5 rounds up to 2 x 2 blocks of 4 x 4 pixels, each 8 bytes in DXT1.
    for (int block = 0; block < 4; ++block) {
        // red, blue; rows of indices 0, 1, 2, 3
        dxt1.insert(dxt1.end(), {0x00, 0xF8, 0x1F, 0x00, 0x00, 0x55, 0xAA, 0xFF});
    }
    DdsImage image;
    ASSERT_EQ(DecodeDdsImage(dxt1, image), kDdsOk);
    ASSERT_EQ(image.width, 6);
    EXPECT_EQ(Pixel(image, 0, 0), (std::vector<uint8_t>{255, 0, 0, 255}));
    EXPECT_EQ(Pixel(image, 1, 1), (std::vector<uint8_t>{0, 0, 255, 255}));
    // Row 2 holds index 2 throughout (0xAA), which is two thirds of colour 0 and one third of
    // colour 1: red 170, blue 85.
    EXPECT_EQ(Pixel(image, 2, 2), (std::vector<uint8_t>{170, 0, 85, 255}));
    // Pixel (5, 4) is column 1, row 0 of the fourth block, so it shows that the partly used blocks
    // on the right and bottom edges land in the right place.
    EXPECT_EQ(Pixel(image, 5, 4), (std::vector<uint8_t>{255, 0, 0, 255}));

    // DXT1 with colour 0 <= colour 1: index 3 is transparent black.
    auto punch = Header(4, 4, 0x4, kDxt1);
    // The ends are swapped to 0x001F and 0xF800, and it is this order alone that selects the mode
    // with transparency. All indices are 3.
    punch.insert(punch.end(), {0x1F, 0x00, 0x00, 0xF8, 0xFF, 0xFF, 0xFF, 0xFF});
    ASSERT_EQ(DecodeDdsImage(punch, image), kDdsOk);
    EXPECT_EQ(Pixel(image, 3, 3), (std::vector<uint8_t>{0, 0, 0, 0}));

    // DXT3: explicit 4-bit alpha; DXT5: interpolated alpha, index 1 = second end.
    auto dxt3 = Header(4, 4, 0x4, kDxt3);
    // Eight bytes of alpha come before the colour block. In 0x0F the low half belongs to pixel 0,
    // so 15 becomes 255 and pixel 1 gets 0.
    dxt3.insert(dxt3.end(), {0x0F, 0, 0, 0, 0, 0, 0, 0, 0xE0, 0x07, 0xE0, 0x07, 0, 0, 0, 0});
    ASSERT_EQ(DecodeDdsImage(dxt3, image), kDdsOk);
    EXPECT_EQ(Pixel(image, 0, 0), (std::vector<uint8_t>{0, 255, 0, 255}));
    EXPECT_EQ(Pixel(image, 1, 0)[3], 0);
    auto dxt5 = Header(4, 4, 0x4, kDxt5);
    // The alpha ends are 200 and 100, followed by 3-bit indices from the lowest bit up. The byte
    // 0x01 gives pixel 0 index 1, hence 100, and pixel 1 index 0, hence 200.
    dxt5.insert(dxt5.end(), {200, 100, 0x01, 0, 0, 0, 0, 0, 0xE0, 0x07, 0xE0, 0x07, 0, 0, 0, 0});
    ASSERT_EQ(DecodeDdsImage(dxt5, image), kDdsOk);
    EXPECT_EQ(Pixel(image, 0, 0)[3], 100);
    EXPECT_EQ(Pixel(image, 1, 0)[3], 200);
}

TEST(DdsImage, RefusesWhatItCannotRead) {
    auto valid = Header(4, 4, 0x4, kDxt1);
    // One DXT1 block of 8 bytes after the header makes 136, the exact size needed, so that even
    // one byte less must be refused in the loop below.
    valid.resize(136, 0);
    DdsImage image;
    ASSERT_EQ(DecodeDdsImage(valid, image), kDdsOk);
    // Every truncation of a valid file is refused, never read past its end.
    for (size_t size = 0; size < valid.size(); ++size) {
        const std::span<const uint8_t> part(valid.data(), size);
        EXPECT_NE(DecodeDdsImage(part, image), kDdsOk) << size;
    }
    auto badSize = valid;
    Put32(badSize, 4, 100);
    EXPECT_EQ(DecodeDdsImage(badSize, image), kDdsBadHeader);
    auto huge = valid;
    // Only 8 bytes of pixels follow, yet the expected answer is "too large": the side limit has to
    // be checked before the file's length.
    Put32(huge, 16, 100000);
    EXPECT_EQ(DecodeDdsImage(huge, image), kDdsTooLarge);
    auto zero = valid;
    Put32(zero, 12, 0);
    EXPECT_EQ(DecodeDdsImage(zero, image), kDdsBadHeader);
    auto otherCompression = Header(4, 4, 0x4, 0x31495441);  // ATI1
    otherCompression.resize(136, 0);
    EXPECT_EQ(DecodeDdsImage(otherCompression, image), kDdsUnsupportedFormat);
    auto oddBits = Header(1, 1, 0x40, 0, 12, 0xF00, 0x0F0, 0x00F);
    // Two bytes are enough for one 12-bit pixel, so the refusal comes from the format and not from
    // missing data.
    oddBits.resize(130, 0);
    EXPECT_EQ(DecodeDdsImage(oddBits, image), kDdsUnsupportedFormat);
}

using testing::LimitAddressSpaceToCurrentPlus;

TEST(DdsImage, HeaderAloneIsRefusedBeforeItsPixelsAreAllocated) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#else
    struct Case {
        const char* name;
        std::vector<uint8_t> header;
        int result;
    };
    const Case cases[] = {
        {"DXT1", Header(kDdsMaxSide, kDdsMaxSide, 0x4, kDxt1), kDdsTruncated},
        {"DXT5", Header(kDdsMaxSide, kDdsMaxSide, 0x4, kDxt5), kDdsTruncated},
        {"32-bit RGBA", Header(kDdsMaxSide, kDdsMaxSide, 0x41, 0, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000),
         kDdsTruncated},
        {"8-bit luminance", Header(kDdsMaxSide, kDdsMaxSide, 0x20000, 0, 8, 0xFF), kDdsTruncated},
        {"12-bit RGB", Header(kDdsMaxSide, kDdsMaxSide, 0x40, 0, 12, 0xF00, 0x0F0, 0x00F), kDdsUnsupportedFormat},
        {"other compression", Header(kDdsMaxSide, kDdsMaxSide, 0x4, 0x31495441), kDdsUnsupportedFormat},
        {"no pixel format", Header(kDdsMaxSide, kDdsMaxSide, 0, 0), kDdsUnsupportedFormat},
    };
    // In this style the child runs the test binary afresh up to the death test instead of carrying
    // on from a bare fork, which matters when other threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const Case& c : cases) {
        // In a child process: the limit must not reach the other tests.
        EXPECT_EXIT(
            {
                LimitAddressSpaceToCurrentPlus(64u << 20);
                DdsImage image;
                const int result = DecodeDdsImage(c.header, image);
                std::_Exit(image.rgba.empty() ? result : 99);
            },
            ::testing::ExitedWithCode(c.result), "")
            << c.name;
    }
#endif
}

TEST(DdsImage, PixelsThatCannotBeAllocatedAreRefused) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#else
    // 8192 x 8192 in DXT1: 32 MB of blocks that are all there, 256 MB of
    // pixels that the limit does not leave room for.
    auto file = Header(8192, 8192, 0x4, kDxt1);
    file.resize(128 + size_t{8192 / 4} * (8192 / 4) * 8, 0);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            LimitAddressSpaceToCurrentPlus(64u << 20);
            DdsImage image;
            const int result = DecodeDdsImage(file, image);
            std::_Exit(image.rgba.empty() ? result : 99);
        },
        ::testing::ExitedWithCode(kDdsOutOfMemory), "");
#endif
}

}  // namespace
}  // namespace kestrel::vistaro
