// The DDS reader and header writer: every format the reader decodes, with
// the arithmetic of NVIDIA Texture Tools' decompressor; the files it
// refuses, without allocating what a short file announces; and the headers
// the programs write.  Reading them from disk is tested in
// tests/core/dds_file_test.cpp.

#include "formats/dds_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "formats/byte_order.h"
#include "formats/dds_header.h"
#include "support/dds_test_files.h"
#include "support/test_platform.h"
#include "support/test_support.h"

namespace kestrel {
namespace {

using kestrel::testing::HaveProgram;
using kestrel::testing::RandomImage;
using kestrel::testing::ReadBytes;
using kestrel::testing::TempFolder;
using kestrel::testing::WriteBytes;
using kestrel::testing::WrittenFile;
using kestrel::testing::LimitMemoryToCurrentPlus;

constexpr uint32_t kDxt1 = 0x31545844, kDxt3 = 0x33545844, kDxt5 = 0x35545844;  // "DXT1", "DXT3", "DXT5"
// The luminance-with-alpha case builds its flags as kLuminance | 0x1, the same low bit that sets
// kRgba (0x41) apart from kRgb (0x40). That bit says the alpha mask counts.
constexpr uint32_t kRgb = 0x40, kRgba = 0x41, kLuminance = 0x20000;

// A DDS file under construction: magic, header and data.  The header starts
// as the texture library's validity test wants it (height, width and
// pixel-format flags, texture caps), with no pixel format yet.
struct DdsFile {
    // 128 bytes are the 4-byte magic and the 124-byte header, so appended data starts at offset
    // 128. Starting from zeros matters: a field that a test leaves unset reads as 0, which is how
    // the cases without a pixel format are made.
    std::vector<uint8_t> bytes = std::vector<uint8_t>(128, 0);

    // Offsets count from the start of the file and so include the magic. The header writer's tests
    // further down count from the start of the header, so the same field is 4 lower there: height
    // is at 12 here and at 8 there. Height comes before width in the header, the reverse of the
    // parameter order.
    DdsFile(uint32_t width, uint32_t height) {
        Set(0, 0x20534444).Set(4, 124).Set(8, 0x1007).Set(12, height).Set(16, width).Set(76, 32).Set(108, 0x1000);
    }
    // Overwrites four bytes in place, so the last call for an offset wins. The refusal tests
    // depend on this: they take a complete file and spoil one field. The offset must lie at least
    // four bytes before the end of the bytes, because nothing grows here.
    DdsFile& Set(size_t offset, uint32_t value) {
        StoreLE32(bytes.data() + offset, value);
        return *this;
    }
    // Flag 0x4 at offset 80 says that the four-character code at 84 names the format. Bit count
    // and masks stay 0.
    DdsFile& Blocks(uint32_t fourCc) { return Set(80, 0x4).Set(84, fourCc); }
    DdsFile& Pixels(uint32_t flags, uint32_t bits, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
        return Set(80, flags).Set(88, bits).Set(92, r).Set(96, g).Set(100, b).Set(104, a);
    }
    // 0x100F is the constructor's 0x1007 plus 0x8, the flag that makes the value at 20 a row
    // pitch. The whole flags field is replaced, so a test that wants other flags at offset 8 has
    // to set them after this call.
    DdsFile& Pitch(uint32_t pitch) { return Set(8, 0x100F).Set(20, pitch); }
    DdsFile& Data(const std::vector<uint8_t>& data) {
        bytes.insert(bytes.end(), data.begin(), data.end());
        return *this;
    }
    // Appends one colour block: two 5:6:5 end points, then sixteen 2-bit indices with the first
    // pixel in the lowest bits. 0xE4 is 11 10 01 00 in binary, so the first four pixels take
    // indices 0, 1, 2 and 3, and the remaining rows take index 0. For DXT3 and DXT5 the alpha
    // block has to be appended first.
    DdsFile& Block565(uint16_t c0, uint16_t c1, uint32_t indices) {
        // The position is kept as an index and turned into a pointer after the resize, since
        // growing the vector may move its storage.
        const size_t at = bytes.size();
        bytes.resize(at + 8);
        StoreLE16(bytes.data() + at, c0);
        StoreLE16(bytes.data() + at + 2, c1);
        StoreLE32(bytes.data() + at + 4, indices);
        return *this;
    }
};

// Little-endian 16-bit pixels as bytes.
std::vector<uint8_t> Words(std::initializer_list<uint16_t> words) {
    std::vector<uint8_t> bytes;
    for (const uint16_t w : words) AppendLE16(bytes, w);
    return bytes;
}

// A DXT5 alpha block: end points and sixteen 3-bit codes.
std::vector<uint8_t> AlphaBlock(uint8_t a0, uint8_t a1, std::initializer_list<uint8_t> codes) {
    std::vector<uint8_t> block{a0, a1, 0, 0, 0, 0, 0, 0};
    uint64_t bits = 0;
    int k = 0;
    // Code k lands at bit 3k, and codes left out of a short list stay 0, which selects the first
    // end point. {6, 7, 2} gives 6 + 7 * 8 + 2 * 64 = 190, so the first code byte is 0xBE. The
    // widening cast is needed because the sixteenth code is shifted by 45 bits.
    for (const uint8_t code : codes) bits |= static_cast<uint64_t>(code) << (3 * k++);
    // Sixteen codes of 3 bits fill 48 bits, stored as six bytes with the lowest first, after the
    // two end points.
    for (int i = 0; i < 6; ++i) block[2 + static_cast<size_t>(i)] = static_cast<uint8_t>(bits >> (8 * i));
    return block;
}

// One expected pixel: x from the left, y from the top, and four bytes in the decoder's output
// order of blue, green, red, alpha.
struct Spot {
    int x, y;
    std::vector<uint8_t> bgra;
};

struct DecodeCase {
    const char* name;
    std::vector<uint8_t> file;
    int32_t width, height;
    std::vector<uint8_t> pixels;  // the whole image, or empty to check spots only
    std::vector<Spot> spots;
};

TEST(DdsImage, DecodesWhatItAccepts) {
    // Byte order is blue, green, red, alpha, so red has its 255 in the third place.
    const std::vector<uint8_t> red{0, 0, 255, 255}, blue{255, 0, 0, 255}, white{255, 255, 255, 255};
    // Blended values follow from integer division. DXT5 end points 200 and 60 give code 2 as (6 *
    // 200 + 60) / 7 = 180 and code 7 as (200 + 6 * 60) / 7 = 80. With 60 below 200 there are six
    // alphas: code 2 is (4 * 60 + 200) / 5 = 88, and codes 6 and 7 are 0 and 255. The three-colour
    // DXT1 midpoint is 255 / 2 = 127. In 3:3:2, 0x24 holds red 1 and green 1, and 001 repeated to
    // eight bits is 36.
    const DecodeCase cases[] = {
        {"32-bit pixels through their masks", DdsFile(2, 1).Pixels(kRgba, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000)
                                                   .Data({10, 20, 30, 40, 0xFF, 0x80, 0x00, 0xFF}).bytes,
         2, 1, {10, 20, 30, 40, 0xFF, 0x80, 0x00, 0xFF}, {}},
        // Without an alpha mask the pixels are opaque; one reader gave them
        // alpha 0.  Narrow channels widen by repeating their bits: red 3 of
        // 31 is 24 (scaling with rounding gave 25), green 33 of 63 is 0x86.
        {"16-bit 5:6:5 without an alpha mask", DdsFile(3, 1).Pixels(kRgb, 16, 0xF800, 0x07E0, 0x001F, 0)
                                                    .Data(Words({0xF81F, 0x0420, 0x1800})).bytes,
         3, 1, {255, 0, 255, 255, 0, 0x86, 0, 255, 0, 0, 24, 255}, {}},
        {"channels wider than 8 bits keep their top 8", DdsFile(2, 1).Pixels(kRgb, 32, 0x3FFFFFFF, 0, 0, 0)
                                                             .Data({0xFF, 0xFF, 0xFF, 0x3F, 0, 0, 0, 0x20}).bytes,
         2, 1, {0, 0, 255, 255, 0, 0, 128, 255}, {}},
        {"8-bit 3:3:2", DdsFile(2, 1).Pixels(kRgb, 8, 0xE0, 0x1C, 0x03, 0).Data({0xFF, 0x24}).bytes, 2, 1,
         {255, 255, 255, 255, 0, 36, 36, 255}, {}},
        // Luminance used to be refused by one of two readers.
        {"8-bit luminance", DdsFile(3, 1).Pixels(kLuminance, 8, 0xFF, 0, 0, 0).Data({0x00, 0x80, 0xFF}).bytes, 3,
         1, {0, 0, 0, 255, 128, 128, 128, 255, 255, 255, 255, 255}, {}},
        {"16-bit luminance and alpha", DdsFile(2, 1).Pixels(kLuminance | 0x1, 16, 0xFF, 0, 0, 0xFF00)
                                            .Data({0x40, 0x80, 0xC0, 0xFF}).bytes,
         2, 1, {0x40, 0x40, 0x40, 0x80, 0xC0, 0xC0, 0xC0, 0xFF}, {}},
        // Rows of 6 bytes padded to 8: the padding is no pixel (one reader
        // took it for one).
        {"24-bit rows at the header's pitch", DdsFile(2, 2).Pixels(kRgb, 24, 0xFF0000, 0xFF00, 0xFF, 0).Pitch(8)
                                                   .Data({1, 2, 3, 4, 5, 6, 0xEE, 0xEE, 7, 8, 9, 10, 11, 12}).bytes,
         2, 2, {1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 255}, {}},
        // Red 31 and red 1 (widened to 255 and 8): the thirds truncate to
        // 172 and 90, as the texture library's decompressor gives them; one
        // reader rounded to 173.
        {"DXT1 four colours, thirds truncated", DdsFile(4, 4).Blocks(kDxt1).Block565(0xF800, 0x0800, 0xE4).bytes, 4,
         4, {}, {{0, 0, red}, {1, 0, {0, 0, 8, 255}}, {2, 0, {0, 0, 172, 255}}, {3, 0, {0, 0, 90, 255}}, {3, 3, red}}},
        // Colour 0 not above colour 1: three colours and transparent black.
        {"DXT1 three colours", DdsFile(4, 4).Blocks(kDxt1).Block565(0xF800, 0xFFFF, 0xE4).bytes, 4, 4, {},
         {{0, 0, red}, {1, 0, white}, {2, 0, {127, 127, 255, 255}}, {3, 0, {0, 0, 0, 0}}}},
        {"DXT1 transparent black", DdsFile(4, 4).Blocks(kDxt1).Block565(0x001F, 0xF800, 0xFFFFFFFF).bytes, 4, 4,
         {}, {{0, 0, {0, 0, 0, 0}}, {3, 3, {0, 0, 0, 0}}}},
        // 6 x 5 crosses into partial blocks; red, blue, rows of indices 0 to 3.
        {"DXT1 partial edge blocks", [] {
             // 6 x 5 pixels need two blocks across and two down, so the file holds four blocks
             // although three of them reach past the image's edge. The decoder has to drop the
             // pixels outside.
             DdsFile file(6, 5);
             file.Blocks(kDxt1);
             // The index bytes from the lowest are 00, 55, AA and FF, so the block's rows are
             // filled with index 0, 1, 2 and 3. Pixel (2, 2) has index 2: red 2 * 255 / 3 = 170
             // and blue 255 / 3 = 85. Pixel (5, 4) is in row 0 of the fourth block and therefore
             // red, which shows that blocks are found by their own row and column.
             for (int block = 0; block < 4; ++block) file.Block565(0xF800, 0x001F, 0xFFAA5500);
             return file.bytes;
         }(),
         6, 5, {}, {{0, 0, red}, {1, 1, blue}, {2, 2, {85, 0, 170, 255}}, {5, 4, red}}},
        // DXT3 and DXT5 colour blocks have four colours whatever the order
        // of their end points.
        {"DXT3 explicit alpha", DdsFile(4, 4).Blocks(kDxt3).Data({0x1F, 0, 0, 0, 0, 0, 0, 0})
                                    .Block565(0xF800, 0xFFFF, 0xE4).bytes,
         4, 4, {}, {{0, 0, {0, 0, 255, 0xFF}}, {1, 0, {255, 255, 255, 0x11}}, {2, 0, {85, 85, 255, 0}},
                    {3, 0, {170, 170, 255, 0}}}},
        {"DXT3 alpha of a green block", DdsFile(4, 4).Blocks(kDxt3).Data({0x0F, 0, 0, 0, 0, 0, 0, 0})
                                            .Block565(0x07E0, 0x07E0, 0).bytes,
         4, 4, {}, {{0, 0, {0, 255, 0, 255}}, {1, 0, {0, 255, 0, 0}}}},
        {"DXT5 eight alphas", DdsFile(4, 4).Blocks(kDxt5).Data(AlphaBlock(200, 60, {0, 1, 2, 7}))
                                  .Block565(0xF800, 0xFFFF, 0xE4).bytes,
         4, 4, {}, {{0, 0, {0, 0, 255, 200}}, {1, 0, {255, 255, 255, 60}}, {2, 0, {85, 85, 255, 180}},
                    {3, 0, {170, 170, 255, 80}}}},
        {"DXT5 six alphas, 0 and 255", DdsFile(4, 4).Blocks(kDxt5).Data(AlphaBlock(60, 200, {6, 7, 2}))
                                           .Block565(0x07E0, 0x07E0, 0).bytes,
         4, 4, {}, {{0, 0, {0, 255, 0, 0}}, {1, 0, {0, 255, 0, 255}}, {2, 0, {0, 255, 0, 88}}}},
        {"DXT5 alpha end points", DdsFile(4, 4).Blocks(kDxt5).Data(AlphaBlock(200, 100, {1, 0}))
                                      .Block565(0x07E0, 0x07E0, 0).bytes,
         4, 4, {}, {{0, 0, {0, 255, 0, 100}}, {1, 0, {0, 255, 0, 200}}}},
        // 6/7 of 255 is 218.57: truncated as the library does, not rounded.
        {"DXT5 alphas truncated", DdsFile(4, 4).Blocks(kDxt5).Data(AlphaBlock(255, 0, {2, 5}))
                                      .Block565(0x07E0, 0x07E0, 0).bytes,
         4, 4, {}, {{0, 0, {0, 255, 0, 218}}, {1, 0, {0, 255, 0, 109}}}},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        BgraImage image;
        ASSERT_EQ(DecodeDds(c.file, image), DdsResult::kOk);
        ASSERT_EQ(image.width, c.width);
        ASSERT_EQ(image.height, c.height);
        // This has to be an ASSERT: the spots below index into the pixels, and an image of the
        // wrong size would send the iterators past its end.
        ASSERT_EQ(image.pixels.size(), static_cast<size_t>(c.width * c.height) * 4);
        if (!c.pixels.empty()) {
            EXPECT_EQ(image.pixels, c.pixels);
        }
        for (const Spot& spot : c.spots) {
            // Rows are packed without padding, so a pixel starts at (y * width + x) * 4. Spot (3,
            // 3) of a 4 x 4 image starts at byte 60, the last pixel of 64 bytes.
            const auto at = image.pixels.begin() + (spot.y * c.width + spot.x) * 4;
            EXPECT_EQ(std::vector<uint8_t>(at, at + 4), spot.bgra) << spot.x << ", " << spot.y;
        }
    }
}

TEST(DdsImage, RefusesWhatItCannotRead) {
    // The deduced return type is DdsFile by value, not the reference that the chained calls
    // return. A case therefore gets its own copy, made before the temporary is destroyed, and may
    // change it without touching the next case.
    const auto valid = [] { return DdsFile(4, 4).Blocks(kDxt1).Block565(0, 0, 0); };
    const auto rgb = [] {
        // 64 bytes are 4 x 4 pixels of 4 bytes, so the data are complete and a refusal has to come
        // from the field that a case changes.
        return DdsFile(4, 4).Pixels(kRgba, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000).Data(std::vector<uint8_t>(64));
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        DdsResult result;
    };
    // The expected results also fix the order of the checks. The file 100000 wide lacks the data
    // for that width, yet the answer is kTooLarge and not kTruncated, so the size limit comes
    // before the data length. The 12-bit case has masks that fit in 12 bits, which leaves the bit
    // count itself as the reason for the refusal.
    const Case cases[] = {
        {"another magic", valid().Set(0, 0x20534444 ^ 0x1).bytes, DdsResult::kNotDds},
        {"header size 100", valid().Set(4, 100).bytes, DdsResult::kBadHeader},
        {"pixel-format size 24", valid().Set(76, 24).bytes, DdsResult::kBadHeader},
        {"width 0", valid().Set(16, 0).bytes, DdsResult::kBadHeader},
        {"height 0", valid().Set(12, 0).bytes, DdsResult::kBadHeader},
        {"100000 wide", valid().Set(16, 100000).bytes, DdsResult::kTooLarge},
        {"16385 high", rgb().Set(12, kDdsMaxEdge + 1).bytes, DdsResult::kTooLarge},
        {"DX10", valid().Set(84, 0x30315844).bytes, DdsResult::kUnsupportedFormat},
        {"DXT2", valid().Set(84, 0x32545844).bytes, DdsResult::kUnsupportedFormat},
        {"ATI1", valid().Set(84, 0x31495441).bytes, DdsResult::kUnsupportedFormat},
        {"no pixel format", valid().Set(80, 0).bytes, DdsResult::kUnsupportedFormat},
        {"alpha only", rgb().Set(80, 0x2).bytes, DdsResult::kUnsupportedFormat},
        {"12-bit pixels", rgb().Set(88, 12).Set(92, 0xF00).Set(96, 0xF0).Set(100, 0xF).Set(104, 0).bytes,
         DdsResult::kUnsupportedFormat},
        {"8-bit pixels with 32-bit masks", rgb().Set(88, 8).bytes, DdsResult::kUnsupportedFormat},
        {"red mask in two pieces", rgb().Set(92, 0x00F0F000).bytes, DdsResult::kUnsupportedFormat},
        {"alpha mask in two pieces", rgb().Set(104, 0x0F00000F).bytes, DdsResult::kUnsupportedFormat},
    };
    for (const Case& c : cases) {
        // The image starts out filled so that the check below can tell an image cleared by a
        // refused decode from one that was left alone.
        BgraImage image{1, 1, {1, 2, 3, 4}};
        EXPECT_EQ(DecodeDds(c.file, image), c.result) << c.name;
        EXPECT_TRUE(image.width == 0 && image.height == 0 && image.pixels.empty()) << c.name;
    }
}

// The texture library's reader wants the height, width and texture flags;
// decoding needs none of them.
TEST(DdsImage, HeaderTestOfTheTextureLibrary) {
    // The masks used below match the byte order blue, green, red, alpha, so the decoded pixels
    // must equal these bytes exactly.
    const std::vector<uint8_t> data = RandomImage(4, 4, 11, false).pixels;
    struct Case {
        const char* name;
        size_t offset;
        uint32_t value;
    };
    // Taken from 0x100F, 0x100D lacks bit 0x2 (height) and 0x100B lacks bit 0x4 (width). The last
    // case keeps the flags at 0x100F and replaces the caps, which then lack 0x1000.
    const Case cases[] = {
        {"all flags", 8, 0x100F},
        {"no height flag", 8, 0x100D},
        {"no width flag", 8, 0x100B},
        {"caps without texture flag", 108, 0x8},
    };
    for (const Case& c : cases) {
        // The pitch of 16 is 4 pixels of 4 bytes. Pitch() comes before Set() because it writes the
        // flags at offset 8 itself and would undo the flags under test.
        const std::vector<uint8_t> file = DdsFile(4, 4).Pixels(kRgba, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000)
                                              .Pitch(16).Set(c.offset, c.value).Data(data).bytes;
        BgraImage decoded, strict;
        EXPECT_EQ(DecodeDds(file, decoded), DdsResult::kOk) << c.name;
        EXPECT_EQ(decoded.pixels, data) << c.name;
        // The first case alone passes the strict test. The offset is compared too, so that a value
        // for the caps is not taken for flags.
        const bool valid = c.offset == 8 && c.value == 0x100F;
        EXPECT_EQ(DecodeDds(file, strict, DdsHeaderTest::kTextureLibrary),
                  valid ? DdsResult::kOk : DdsResult::kBadHeader)
            << c.name;
        EXPECT_EQ(strict.pixels, valid ? data : std::vector<uint8_t>{}) << c.name;
    }
}

TEST(DdsImage, EveryTruncationIsRefused) {
    const BgraImage source = RandomImage(12, 8, 7, false);
    std::vector<std::vector<uint8_t>> files;
    for (const DdsWriteFormat format : {DdsWriteFormat::kDxt1, DdsWriteFormat::kBgra32, DdsWriteFormat::kBgr24}) {
        files.push_back(WrittenFile(source, format));
    }
    // A 3 x 2 image still needs one whole DXT5 block of 16 bytes, so losing even the last byte
    // must be refused although the pixels outside the image are not used.
    files.push_back(DdsFile(3, 2).Blocks(kDxt5).Data(std::vector<uint8_t>(16)).bytes);
    // Two rows of 3 pixels at a pitch of 4 take 4 + 3 = 7 bytes. The last row has no padding, and
    // the file must still count as complete; a length check of pitch times height would ask for 8
    // bytes and refuse it.
    files.push_back(DdsFile(3, 2).Pixels(kLuminance, 8, 0xFF, 0, 0, 0).Pitch(4).Data({1, 2, 3, 0, 4, 5, 6}).bytes);
    for (const std::vector<uint8_t>& file : files) {
        BgraImage image;
        // The uncut file has to decode, or the refusals below would prove nothing about the cuts.
        // It also leaves pixels in the image, which the first cut must clear.
        ASSERT_EQ(DecodeDds(file, image), DdsResult::kOk);
        for (size_t length = 0; length < file.size(); ++length) {
            const std::span<const uint8_t> cut(file.data(), length);
            // Below 4 bytes there is no magic to compare, hence kNotDds. From 4 bytes on the
            // answer is kTruncated, whether the cut falls in the header or in the data.
            EXPECT_EQ(DecodeDds(cut, image), length < 4 ? DdsResult::kNotDds : DdsResult::kTruncated) << length;
            EXPECT_TRUE(image.pixels.empty()) << length;
        }
    }
}

// A header may announce any size up to the edge limit; the image is
// allocated only when the data are there, so a header alone costs nothing.
TEST(DdsImage, AnnouncedSizeIsNotAllocatedBeforeTheDataAreThere) {
    constexpr uint32_t kEdge = kDdsMaxEdge;
    const std::vector<uint8_t> some(64, 0x5A);
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        DdsResult result;
    };
    // The last three cases lack data as well, but their expected result is kUnsupportedFormat, so
    // the format is judged before the length of the data.
    const Case cases[] = {
        {"DXT1", DdsFile(kEdge, kEdge).Blocks(kDxt1).Data(some).bytes, DdsResult::kTruncated},
        {"DXT5", DdsFile(kEdge, kEdge).Blocks(kDxt5).Data(some).bytes, DdsResult::kTruncated},
        {"32-bit", DdsFile(kEdge, kEdge).Pixels(kRgba, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000).Data(some).bytes,
         DdsResult::kTruncated},
        {"24-bit", DdsFile(kEdge, kEdge).Pixels(kRgb, 24, 0xFF0000, 0xFF00, 0xFF, 0).Data(some).bytes,
         DdsResult::kTruncated},
        {"8-bit luminance", DdsFile(kEdge, kEdge).Pixels(kLuminance, 8, 0xFF, 0, 0, 0).bytes, DdsResult::kTruncated},
        {"12-bit", DdsFile(kEdge, kEdge).Pixels(kRgb, 12, 0xF00, 0x0F0, 0x00F, 0).bytes,
         DdsResult::kUnsupportedFormat},
        {"other compression", DdsFile(kEdge, kEdge).Blocks(0x31495441).bytes, DdsResult::kUnsupportedFormat},
        {"no pixel format", DdsFile(kEdge, kEdge).bytes, DdsResult::kUnsupportedFormat},
    };
    for (const Case& c : cases) {
        BgraImage image;
        EXPECT_EQ(DecodeDds(c.file, image), c.result) << c.name;
        // Capacity is checked and not size, because a vector that was grown and then cleared keeps
        // its storage and would still show an empty image.
        EXPECT_LE(image.pixels.capacity(), c.file.size()) << c.name;
    }
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#else
    // The loop above has run by now, so skipping here leaves out the child-process half alone.
    if (!kestrel::testing::CanLimitMemory()) GTEST_SKIP() << "no memory limit for a child process here";
    // The same with no room for the image at all, in a child process: the
    // limit must not reach the other tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const Case& c : cases) {
        EXPECT_EXIT(
            {
                LimitMemoryToCurrentPlus(64u << 20);
                BgraImage image;
                const DdsResult result = DecodeDds(c.file, image);
                std::_Exit(image.pixels.empty() ? static_cast<int>(result) : 99);
            },
            ::testing::ExitedWithCode(static_cast<int>(c.result)), "")
            << c.name;
    }
#endif
}

TEST(DdsImage, PixelsThatCannotBeAllocatedAreRefused) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#else
    if (!kestrel::testing::CanLimitMemory()) GTEST_SKIP() << "no memory limit for a child process here";
    // 8192 x 8192 in DXT1: 32 MB of blocks that are all there, 256 MB of
    // pixels that the limit does not leave room for.
    std::vector<uint8_t> file = DdsFile(8192, 8192).Blocks(kDxt1).bytes;
    // 2048 x 2048 blocks of 8 bytes follow the 128 bytes of magic and header. The vector is filled
    // before the limit is set, so it counts as current memory and the 64 MB of headroom are left
    // to the decoder, which needs 256 MB.
    file.resize(128 + size_t{8192 / 4} * (8192 / 4) * 8, 0);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            LimitMemoryToCurrentPlus(64u << 20);
            BgraImage image;
            const DdsResult result = DecodeDds(file, image);
            std::_Exit(image.pixels.empty() ? static_cast<int>(result) : 99);
        },
        ::testing::ExitedWithCode(static_cast<int>(DdsResult::kNoMemory)), "");
#endif
}

// --- The header writer ---

TEST(DdsHeader, FieldsOfEveryFormatWritten) {
    struct Case {
        const char* name;
        uint32_t width, height;
        DdsWriteFormat format;
        // Offsets here count from the start of the header, without the magic.
        std::vector<std::pair<size_t, uint32_t>> fields;  // all others 0
    };
    // The value at 16 is the size of all blocks for DXT1 and the row length for plain pixels. 32 x
    // 32 gives 8 * 8 * 8 = 512, and 6 x 5 rounds up to 2 * 2 * 8 = 32. A row of 5 pixels is 20
    // bytes at 32 bits and 15 at 24, not padded to a multiple of four. Flags 0x81007 announce the
    // former, 0x100F the latter.
    const Case cases[] = {
        {"DXT1 far tile", 32, 32, DdsWriteFormat::kDxt1,
         {{0, 124}, {4, 0x81007}, {8, 32}, {12, 32}, {16, 512}, {72, 32}, {76, 4}, {80, kDxt1}, {104, 0x1000}}},
        {"DXT1 partial blocks", 6, 5, DdsWriteFormat::kDxt1,
         {{0, 124}, {4, 0x81007}, {8, 5}, {12, 6}, {16, 32}, {72, 32}, {76, 4}, {80, kDxt1}, {104, 0x1000}}},
        {"32-bit BGRA", 5, 3, DdsWriteFormat::kBgra32,
         {{0, 124}, {4, 0x100F}, {8, 3}, {12, 5}, {16, 20}, {72, 32}, {76, 0x41}, {84, 32}, {88, 0xFF0000},
          {92, 0xFF00}, {96, 0xFF}, {100, 0xFF000000}, {104, 0x1000}}},
        {"24-bit BGR", 5, 3, DdsWriteFormat::kBgr24,
         {{0, 124}, {4, 0x100F}, {8, 3}, {12, 5}, {16, 15}, {72, 32}, {76, 0x40}, {84, 24}, {88, 0xFF0000},
          {92, 0xFF00}, {96, 0xFF}, {104, 0x1000}}},
    };
    for (const Case& c : cases) {
        // The comparison covers the whole header, so a field set by the writer but not listed in
        // the case fails as well, such as an alpha mask in a 24-bit header.
        std::vector<uint8_t> expected(kDdsHeaderSize, 0);
        for (const auto& [offset, value] : c.fields) StoreLE32(expected.data() + offset, value);
        const DdsHeaderBytes header = MakeDdsHeader(c.width, c.height, c.format);
        EXPECT_EQ(std::vector<uint8_t>(header.begin(), header.end()), expected) << c.name;
        // Two bytes are already in the vector, so the header must be appended after them. A writer
        // that replaced the contents would fail the size check below.
        std::vector<uint8_t> file{1, 2};
        AppendDdsFileHeader(file, c.width, c.height, c.format);
        ASSERT_EQ(file.size(), 2 + kDdsDataOffset) << c.name;
        EXPECT_TRUE(std::equal(kDdsMagic.begin(), kDdsMagic.end(), file.begin() + 2)) << c.name;
        EXPECT_TRUE(std::equal(header.begin(), header.end(), file.begin() + 2 + kDdsMagicSize)) << c.name;
    }
}

// What the writer's headers announce, the reader takes, under the texture
// library's header test too; uncompressed pixels come back unchanged.
TEST(DdsHeader, WrittenFilesReadBack) {
    const BgraImage source = RandomImage(6, 3, 3, false);
    for (const DdsWriteFormat format : {DdsWriteFormat::kDxt1, DdsWriteFormat::kBgra32, DdsWriteFormat::kBgr24}) {
        BgraImage image;
        ASSERT_EQ(DecodeDds(WrittenFile(source, format), image, DdsHeaderTest::kTextureLibrary), DdsResult::kOk);
        EXPECT_EQ(image.width, 6);
        EXPECT_EQ(image.height, 3);
        // DXT1 loses detail, so its size is checked but its pixels are not.
        if (format == DdsWriteFormat::kDxt1) continue;
        for (size_t i = 0; i < source.pixels.size(); ++i) {
            // Every fourth byte is alpha. A 24-bit file does not store it, and the reader fills in
            // 255.
            const bool noAlpha = format == DdsWriteFormat::kBgr24 && i % 4 == 3;
            EXPECT_EQ(image.pixels[i], noAlpha ? 255 : source.pixels[i]) << i;
        }
    }
}

// --- Against NVIDIA's own decoder, on files of independent encoders ---

int RunQuietly(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

// The pixels of an uncompressed TARGA as blue, green, red, alpha, top row first.
bool ReadTarga(const std::string& path, BgraImage& image, int& depth) {
    const std::vector<uint8_t> bytes = ReadBytes(path);
    // The fixed header is 18 bytes long, and image type 2 is uncompressed true colour. Other types
    // are refused, not converted.
    if (bytes.size() < 18 || bytes[2] != 2) return false;
    image.width = LoadLE16(bytes.data() + 12);
    image.height = LoadLE16(bytes.data() + 14);
    depth = bytes[16];
    const bool topDown = (bytes[17] & 0x20) != 0;
    const size_t bpp = depth / 8u;
    // Byte 0 is the length of an identification field between the header and the pixels, which has
    // to be skipped.
    const size_t start = 18u + bytes[0];
    if (bytes.size() < start + static_cast<size_t>(image.width * image.height) * bpp) return false;
    // Filling with 255 first leaves alpha opaque when the file has 3 bytes a pixel and the copy
    // below does not reach the fourth byte.
    image.pixels.assign(static_cast<size_t>(image.width * image.height) * 4, 255);
    for (int y = 0; y < image.height; ++y) {
        // Without the top-origin bit the file stores its bottom row first. At height 5, output row
        // 0 then comes from file row 4.
        const int row = topDown ? y : image.height - 1 - y;
        for (int x = 0; x < image.width; ++x) {
            const uint8_t* in = bytes.data() + start + (static_cast<size_t>(row * image.width + x)) * bpp;
            uint8_t* out = image.pixels.data() + static_cast<size_t>(y * image.width + x) * 4;
            for (size_t c = 0; c < bpp; ++c) out[c] = in[c];
        }
    }
    return true;
}

// TARGA stores 32-bit pixels as blue, green, red, alpha, the order of BgraImage, so the pixels can
// be copied in one piece behind the header.
void WriteTargaInput(const std::string& path, const BgraImage& image) {
    std::vector<uint8_t> bytes(18 + image.pixels.size(), 0);
    bytes[2] = 2;
    StoreLE16(bytes.data() + 12, static_cast<uint16_t>(image.width));
    StoreLE16(bytes.data() + 14, static_cast<uint16_t>(image.height));
    bytes[16] = 32;
    bytes[17] = 0x28;  // top-left origin, 8 alpha bits
    std::copy(image.pixels.begin(), image.pixels.end(), bytes.begin() + 18);
    WriteBytes(path, bytes);
}

// Decodes the file here and with nvdecompress and compares them byte by byte. An ASSERT leaves
// this helper but not the calling test, so the files after a failing one are still compared; the
// label tells which one failed.
void ExpectSameAsNvdecompress(const std::string& dds, const std::string& label) {
    BgraImage ours;
    ASSERT_EQ(DecodeDds(ReadBytes(dds), ours, DdsHeaderTest::kTextureLibrary), DdsResult::kOk) << label;
    ASSERT_EQ(RunQuietly("nvdecompress '" + dds + "'"), 0) << label;
    BgraImage theirs;
    int depth = 0;
    // The decoder's output is looked for beside its input, with the four characters of ".dds"
    // replaced by ".tga". This does not overwrite the encoders' source image, because the DDS
    // names carry a suffix such as "_nv1".
    ASSERT_TRUE(ReadTarga(dds.substr(0, dds.size() - 4) + ".tga", theirs, depth)) << label;
    ASSERT_EQ(ours.width, theirs.width) << label;
    ASSERT_EQ(ours.height, theirs.height) << label;
    size_t differing = 0;
    for (size_t i = 0; i < ours.pixels.size(); ++i) {
        if (depth == 24 && i % 4 == 3) continue;  // no alpha in a 24-bit TARGA
        // Differences are counted and reported once, which keeps a wrong decode from printing a
        // failure for each byte.
        differing += ours.pixels[i] != theirs.pixels[i];
    }
    EXPECT_EQ(differing, 0u) << label;
}

TEST(DdsImage, SameAsNvdecompressOnFilesOfNvcompressAndImageMagick) {
    if (!HaveProgram("nvdecompress") || !HaveProgram("nvcompress") || !HaveProgram("convert")) {
        GTEST_SKIP() << "nvdecompress, nvcompress or convert is not installed";
    }
    TempFolder folder;
    // Sizes with partial edge blocks, and 24-bit rows of 3 x 20 = 60 bytes
    // and 3 x 22 = 66 bytes that these writers store unpadded.
    const std::pair<int, int> sizes[] = {{20, 12}, {22, 14}, {8, 8}, {33, 5}};
    uint32_t seed = 100;
    for (const auto& [w, h] : sizes) {
        // Smooth areas with noise give both DXT1 colour modes.
        BgraImage image = RandomImage(w, h, ++seed, true);
        for (int y = 0; y < h; ++y) {
            // The left half becomes a gradient and the right half keeps its random pixels. At the
            // largest width, 33, x stops at 15 and blue at 120; at the largest height, 14, green
            // stops at 117, so neither wraps around. Alpha is left as it was.
            for (int x = 0; x < w / 2; ++x) {
                uint8_t* p = image.pixels.data() + static_cast<size_t>(y * w + x) * 4;
                p[0] = static_cast<uint8_t>(x * 8), p[1] = static_cast<uint8_t>(y * 9), p[2] = 90;
            }
        }
        const std::string base = folder.File("i" + std::to_string(w) + "x" + std::to_string(h));
        WriteTargaInput(base + ".tga", image);
        // An encoder that fails ends the test here, before a missing file could look like a
        // decoding error. Mipmaps are switched off in all four commands, so the files hold the one
        // image that is compared.
        ASSERT_EQ(RunQuietly("nvcompress -nomips -bc1 '" + base + ".tga' '" + base + "_nv1.dds'"), 0);
        ASSERT_EQ(RunQuietly("nvcompress -nomips -rgb '" + base + ".tga' '" + base + "_nvrgb.dds'"), 0);
        ASSERT_EQ(RunQuietly("convert '" + base + ".tga' -alpha off -define dds:compression=dxt1 -define dds:mipmaps=0 '" +
                             base + "_im1.dds'"),
                  0);
        ASSERT_EQ(RunQuietly("convert '" + base + ".tga' -alpha off -define dds:compression=none -define dds:mipmaps=0 '" +
                             base + "_imrgb.dds'"),
                  0);
        for (const char* suffix : {"_nv1", "_nvrgb", "_im1", "_imrgb"}) {
            ExpectSameAsNvdecompress(base + suffix + ".dds", base + suffix);
        }
    }
}

}  // namespace
}  // namespace kestrel
