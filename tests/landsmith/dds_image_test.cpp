/*
 * Checks which DDS files the decoder accepts, what it answers for the rest and which pixels it
 * produces. Many cases build a small valid file in memory and overwrite single header fields by
 * byte offset; the offsets count the 4-byte magic, so pixel data start at 128. Block formats are
 * checked with hand-made blocks whose colours and alphas can be worked out on paper, then whole
 * files of other encoders are compared with what nvdecompress makes of them. Pixels are compared
 * as blue, green, red, alpha, top row first. Paths that are not regular files are read in a child
 * run, because such a read may never return.
 */
#include "landsmith/dds_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "child_run.h"
#include "formats/byte_order.h"
#include "support/test_support.h"
#include "tools/texture_generator.h"

namespace kestrel::landsmith {
namespace {

using kestrel::testing::ChildResult;
using kestrel::testing::HaveProgram;
using kestrel::testing::kNotAFileKinds;
using kestrel::testing::NotAFile;
using kestrel::testing::NotAFileName;
using kestrel::testing::PutNotAFile;
using kestrel::testing::RunInChild;
using kestrel::testing::ReadBytes;
using kestrel::testing::TempFolder;
using kestrel::testing::WriteBytes;

// The same seed gives the same pixels on every platform, as the standard fixes the output of
// mt19937, so a failure can be repeated. With opaque set, each fourth byte is 255 and draws no
// number, so one seed yields different colours with and without it.
SampleImage RandomImage(int32_t width, int32_t height, uint32_t seed, bool opaque) {
    std::mt19937 random(seed);
    SampleImage image{width, height, std::vector<uint8_t>(static_cast<size_t>(width * height) * 4)};
    for (size_t i = 0; i < image.pixels.size(); ++i) {
        image.pixels[i] = static_cast<uint8_t>(opaque && i % 4 == 3 ? 255 : random() & 0xFF);
    }
    return image;
}

// Returns a whole decodable 4 x 4 file, not just a header: 128 bytes and one 8-byte DXT1 block. A
// nonzero fourCc replaces the tag at offset 84 and leaves the data alone, so a format with 16-byte
// blocks needs its data from BlockFile.
std::vector<uint8_t> Header(uint32_t fourCc = 0) {
    SampleImage image{4, 4, std::vector<uint8_t>(64, 0)};
    std::vector<uint8_t> file = BuildSampleDds(image, SampleDdsFormat::kDxt1);
    if (fourCc != 0) StoreLE32(file.data() + 84, fourCc);
    return file;
}

TEST(DdsHeader, ValidityTestOfTheReader) {
    // value replaces the whole 32-bit word at offset, so a case about one flag has to spell out
    // the other flags too.
    struct Case {
        const char* name;
        size_t offset;
        uint32_t value;
    };
    // The flag words start from 0x81007, where 0x2 announces the height and 0x4 the width: 0x81005
    // lacks only the first and 0x81003 only the second. The caps value 0x8 lacks the texture bit
    // 0x1000.
    const Case refused[] = {
        {"magic", 0, 0x20534444 ^ 0x1},      // "DDS " with one bit changed
        {"header size 100", 4, 100},
        {"no height flag", 8, 0x81005},
        {"no width flag", 8, 0x81003},
        {"pixel-format size 24", 76, 24},
        {"caps without texture flag", 108, 0x8},
    };
    PixelImage image;
    // Shows that the unpatched file decodes, so each refusal below is due to its patch alone. It
    // also leaves pixels in image, which the first refused case must clear.
    ASSERT_EQ(DecodeDds(Header(), image), DdsResult::kOk);
    for (const Case& c : refused) {
        std::vector<uint8_t> file = Header();
        StoreLE32(file.data() + c.offset, c.value);
        EXPECT_FALSE(IsValidDdsHeader(file)) << c.name;
        EXPECT_EQ(DecodeDds(file, image), DdsResult::kInvalid) << c.name;
        EXPECT_TRUE(image.pixels.empty()) << c.name;
    }
}

// These headers are well formed, so the decoder must answer that the format is unsupported and not
// that the file is invalid. Each uncompressed case starts from a fresh file, so that one patch
// cannot hide the effect of the next.
TEST(DdsHeader, FormatsWithoutADecoderAreRefused) {
    PixelImage image;
    EXPECT_EQ(DecodeDds(Header(0x30315844 /* "DX10" */), image), DdsResult::kUnsupportedFormat);
    EXPECT_EQ(DecodeDds(Header(0x32545844 /* "DXT2" */), image), DdsResult::kUnsupportedFormat);

    SampleImage rgb = RandomImage(4, 4, 1, true);
    std::vector<uint8_t> file = BuildSampleDds(rgb, SampleDdsFormat::kBgra32);
    StoreLE32(file.data() + 88, 8);  // 8-bit pixels
    EXPECT_EQ(DecodeDds(file, image), DdsResult::kUnsupportedFormat);
    file = BuildSampleDds(rgb, SampleDdsFormat::kBgra32);
    // Bits 12 to 15 and 20 to 23 are set with a gap between them, so one shift and one width
    // cannot describe the channel.
    StoreLE32(file.data() + 92, 0x00F0F000);  // red mask in two pieces
    EXPECT_EQ(DecodeDds(file, image), DdsResult::kUnsupportedFormat);
    file = BuildSampleDds(rgb, SampleDdsFormat::kBgra32);
    StoreLE32(file.data() + 80, 0x20000);  // luminance
    EXPECT_EQ(DecodeDds(file, image), DdsResult::kUnsupportedFormat);
    file = BuildSampleDds(rgb, SampleDdsFormat::kBgra32);
    // The two ends of the size check: a width of 0 and one beyond the edge limit. Both patch the
    // same field, so the file can be used again.
    StoreLE32(file.data() + 16, 0);
    EXPECT_EQ(DecodeDds(file, image), DdsResult::kBadSize);
    StoreLE32(file.data() + 16, 100000);
    EXPECT_EQ(DecodeDds(file, image), DdsResult::kBadSize);
}

// Works only because the built files hold nothing after the image: with spare bytes at the end,
// the longest cuts would still decode. The 12 x 8 DXT1 file, for example, has 3 x 2 blocks of 8
// bytes, 48 bytes after the header.
TEST(DdsDecode, EveryTruncationOfAValidFileIsRefused) {
    const SampleImage source = RandomImage(12, 8, 7, false);
    for (const SampleDdsFormat format : {SampleDdsFormat::kDxt1, SampleDdsFormat::kBgra32, SampleDdsFormat::kBgr24}) {
        const std::vector<uint8_t> file = BuildSampleDds(source, format);
        PixelImage image;
        ASSERT_EQ(DecodeDds(file, image), DdsResult::kOk);
        ASSERT_EQ(image.pixels.size(), 12u * 8u * 4u);
        for (size_t length = 0; length < file.size(); ++length) {
            const std::vector<uint8_t> cut(file.begin(), file.begin() + static_cast<ptrdiff_t>(length));
            const DdsResult result = DecodeDds(cut, image);
            // The answer changes at 128 bytes, the magic and the 124-byte header: 127 bytes are no
            // DDS file at all, while 128 bytes are a complete header whose data are missing.
            EXPECT_EQ(result, length < 128 ? DdsResult::kInvalid : DdsResult::kTruncated) << length;
            EXPECT_TRUE(image.pixels.empty());
        }
    }
}

// A header may announce any size up to the edge limit; the image is
// allocated only when the data are there, so a short file costs nothing
// (it used to allocate the announced image before looking at the data).
TEST(DdsDecode, AnnouncedSizeIsNotAllocatedBeforeTheDataAreThere) {
    const SampleImage tiny = RandomImage(4, 4, 5, false);
    for (const SampleDdsFormat format : {SampleDdsFormat::kDxt1, SampleDdsFormat::kBgra32, SampleDdsFormat::kBgr24}) {
        for (const uint32_t fourCc : {0u, 0x35545844u /* "DXT5" */}) {
            // The DXT5 tag only makes sense on the block-compressed file; on the uncompressed ones
            // it would repeat the same case under another name.
            if (fourCc != 0 && format != SampleDdsFormat::kDxt1) continue;
            std::vector<uint8_t> file = BuildSampleDds(tiny, format);
            if (fourCc != 0) StoreLE32(file.data() + 84, fourCc);
            StoreLE32(file.data() + 12, 4096);  // height
            StoreLE32(file.data() + 16, 4096);  // width
            PixelImage image;
            EXPECT_EQ(DecodeDds(file, image), DdsResult::kTruncated) << static_cast<int>(format) << " " << fourCc;
            // Capacity is checked and not size, because a vector that was filled and then cleared
            // has size 0 but keeps its memory. The announced image would take 4096 x 4096 x 4
            // bytes, 64 MiB, against a file of under 200 bytes.
            EXPECT_LE(image.pixels.capacity(), file.size()) << static_cast<int>(format) << " " << fourCc;
        }
    }
}

TEST(DdsFile, OnlyRegularFilesAreRead) {
    TempFolder folder;
    for (const NotAFile kind : kNotAFileKinds) {
        const std::string path = folder.File(NotAFileName(kind));
        ASSERT_TRUE(PutNotAFile(path, kind));
        // Opening or reading a pipe without a writer can block for good, and a device may never
        // end. The child run turns both into a failed test with a reason; the result crosses over
        // as an int32_t.
        const ChildResult run = RunInChild([&] {
            PixelImage image;
            return static_cast<int32_t>(ReadDdsFile(path, image));
        });
        ASSERT_TRUE(run.finished) << NotAFileName(kind) << ": " << run.Describe();
        EXPECT_EQ(run.value, static_cast<int32_t>(DdsResult::kInvalid)) << NotAFileName(kind);
    }
    // A link to a good file is followed.
    const std::string file = folder.File("good.dds");
    WriteBytes(file, BuildSampleDds(RandomImage(8, 4, 2, true), SampleDdsFormat::kBgra32));
    std::filesystem::create_symlink(file, folder.File("link.dds"));
    PixelImage image;
    EXPECT_EQ(ReadDdsFile(folder.File("link.dds"), image), DdsResult::kOk);
    // The width tells that the pixels came from the 8 x 4 file behind the link.
    EXPECT_EQ(image.width, 8);
}

TEST(DdsDecode, UncompressedChannelsByMasks) {
    const SampleImage source = RandomImage(6, 3, 3, false);
    PixelImage image;
    ASSERT_EQ(DecodeDds(BuildSampleDds(source, SampleDdsFormat::kBgra32), image), DdsResult::kOk);
    EXPECT_EQ(image.pixels, source.pixels);

    // 24 bits without an alpha mask give alpha 0, as the library's reader does.
    ASSERT_EQ(DecodeDds(BuildSampleDds(source, SampleDdsFormat::kBgr24), image), DdsResult::kOk);
    for (size_t i = 0; i < source.pixels.size(); ++i) {
        EXPECT_EQ(image.pixels[i], i % 4 == 3 ? 0 : source.pixels[i]) << i;
    }

    // 16-bit 5:6:5, widened by repeating the bits.
    std::vector<uint8_t> file = BuildSampleDds(SampleImage{2, 1, std::vector<uint8_t>(8, 0)}, SampleDdsFormat::kBgra32);
    // Turns the 32-bit header into a 16-bit one: a pitch of 2 pixels x 2 bytes, the RGB flag
    // without the alpha flag, 16 bits a pixel, then the red, green, blue and alpha masks. The data
    // are cut to the 4 bytes this needs.
    StoreLE32(file.data() + 20, 4);
    StoreLE32(file.data() + 80, 0x40);
    StoreLE32(file.data() + 88, 16);
    StoreLE32(file.data() + 92, 0xF800);
    StoreLE32(file.data() + 96, 0x07E0);
    StoreLE32(file.data() + 100, 0x001F);
    StoreLE32(file.data() + 104, 0);
    file.resize(128 + 4);
    StoreLE16(file.data() + 128, 0xF81F);  // red 31, green 0, blue 31
    StoreLE16(file.data() + 130, 0x0420);  // green 33
    ASSERT_EQ(DecodeDds(file, image), DdsResult::kOk);
    // Green 33 is 100001 in six bits; widened it is (33 << 2) | (33 >> 4) = 132 + 2 = 134, or
    // 0x86. A five-bit 31 becomes 255, and the missing alpha mask gives 0.
    EXPECT_EQ(image.pixels, (std::vector<uint8_t>{255, 0, 255, 0, 0, 0x86, 0, 0}));
}

TEST(DdsDecode, RowsFollowTheHeadersPitch) {
    // 5 pixels of 3 bytes are 15 bytes; a writer that pads rows to 16 says
    // so in the pitch, and the padding byte must not shift later rows.
    const SampleImage source = RandomImage(5, 4, 9, true);
    std::vector<uint8_t> packed = BuildSampleDds(source, SampleDdsFormat::kBgr24);
    std::vector<uint8_t> padded(packed.begin(), packed.begin() + 128);
    StoreLE32(padded.data() + 20, 16);
    for (int y = 0; y < 4; ++y) {
        padded.insert(padded.end(), packed.begin() + 128 + 15 * y, packed.begin() + 128 + 15 * (y + 1));
        // The last row gets no padding, so the data are 3 x 16 + 15 = 63 bytes. A decoder that
        // asks for 4 x 16 bytes would refuse this file as truncated.
        if (y < 3) padded.push_back(0xEE);
    }
    PixelImage fromPacked, fromPadded;
    ASSERT_EQ(DecodeDds(packed, fromPacked), DdsResult::kOk);
    ASSERT_EQ(DecodeDds(padded, fromPadded), DdsResult::kOk);
    EXPECT_EQ(fromPadded.pixels, fromPacked.pixels);
}

// One colour block: end points c0, c1 and the index bytes.
void PutColourBlock(uint8_t* block, uint16_t c0, uint16_t c1, uint32_t indices) {
    StoreLE16(block, c0);
    StoreLE16(block + 2, c1);
    StoreLE32(block + 4, indices);
}

// Puts the given blocks behind a 4 x 4 header. The resize to 128 drops the sample block first;
// otherwise the decoder would read that one and ignore the test's own. One block is enough: 8
// bytes for DXT1, 16 for DXT3 and DXT5.
std::vector<uint8_t> BlockFile(uint32_t fourCc, const std::vector<uint8_t>& blocks) {
    std::vector<uint8_t> file = Header(fourCc);
    file.resize(128);
    file.insert(file.end(), blocks.begin(), blocks.end());
    return file;
}

TEST(DdsDecode, Dxt1ThreeColourModeAndDxt3Dxt5AlwaysFourColours) {
    // c0 = pure red (0xF800) is below c1 = pure white: DXT1 uses three
    // colours and transparent black; index 0..3 on the first four texels.
    std::vector<uint8_t> colour(8);
    PutColourBlock(colour.data(), 0xF800, 0xFFFF, 0xE4);  // texels 0..3 take indices 0, 1, 2, 3
    PixelImage image;
    ASSERT_EQ(DecodeDds(BlockFile(0x31545844, colour), image), DdsResult::kOk);
    const std::vector<uint8_t> dxt1(image.pixels.begin(), image.pixels.begin() + 16);
    // Index 2 is the mean of red and white, (0 + 255) / 2 = 127 in blue and green, and index 3 is
    // black with alpha 0.
    EXPECT_EQ(dxt1, (std::vector<uint8_t>{0, 0, 255, 255, 255, 255, 255, 255, 127, 127, 255, 255, 0, 0, 0, 0}));

    // DXT3: explicit 4-bit alpha, colours in four-colour mode.
    std::vector<uint8_t> dxt3(16);
    dxt3[0] = 0x1F;  // texel 0 alpha 0xF, texel 1 alpha 0x1
    PutColourBlock(dxt3.data() + 8, 0xF800, 0xFFFF, 0xE4);
    ASSERT_EQ(DecodeDds(BlockFile(0x33545844, dxt3), image), DdsResult::kOk);
    // The same end points and indices as above now give thirds: index 2 has (2 x 0 + 255) / 3 = 85
    // in blue and green, index 3 has 170. The alpha nibbles are doubled, 0xF to 0xFF and 0x1 to
    // 0x11.
    EXPECT_EQ(std::vector<uint8_t>(image.pixels.begin(), image.pixels.begin() + 16),
              (std::vector<uint8_t>{0, 0, 255, 0xFF, 255, 255, 255, 0x11, 85, 85, 255, 0, 170, 170, 255, 0}));

    // DXT5: a0 = 200 > a1 = 60, eight-level alpha; codes 0, 1, 2, 7.
    std::vector<uint8_t> dxt5(16);
    dxt5[0] = 200;
    dxt5[1] = 60;
    // Alpha codes take 3 bits each, lowest texel in the lowest bits, and go into the block as 48
    // bits, low byte first. Here they make 0xE88, so the first two bytes are 0x88 and 0x0E.
    const uint64_t codes = 0 | (1 << 3) | (2 << 6) | (7 << 9);
    for (int i = 0; i < 6; ++i) dxt5[2 + i] = static_cast<uint8_t>(codes >> (8 * i));
    PutColourBlock(dxt5.data() + 8, 0xF800, 0xFFFF, 0xE4);
    ASSERT_EQ(DecodeDds(BlockFile(0x35545844, dxt5), image), DdsResult::kOk);
    EXPECT_EQ(image.pixels[3], 200);
    EXPECT_EQ(image.pixels[7], 60);
    // Codes 2 to 7 step from a0 towards a1 in sevenths: code 2 gives 1260 / 7 = 180 and code 7
    // gives 560 / 7 = 80.
    EXPECT_EQ(image.pixels[11], (6 * 200 + 60) / 7);
    EXPECT_EQ(image.pixels[15], (1 * 200 + 6 * 60) / 7);
    EXPECT_EQ(image.pixels[12], 170);  // fourth colour, not transparent black

    // a0 <= a1: six levels with 0 and 255.
    dxt5[0] = 60;
    dxt5[1] = 200;
    const uint64_t codes6 = 6 | (7 << 3) | (2 << 6);
    for (int i = 0; i < 6; ++i) dxt5[2 + i] = static_cast<uint8_t>(codes6 >> (8 * i));
    ASSERT_EQ(DecodeDds(BlockFile(0x35545844, dxt5), image), DdsResult::kOk);
    EXPECT_EQ(image.pixels[3], 0);
    EXPECT_EQ(image.pixels[7], 255);
    // With a0 not above a1 the steps are fifths, 440 / 5 = 88 for code 2, and codes 6 and 7 stand
    // for the fixed values 0 and 255.
    EXPECT_EQ(image.pixels[11], (4 * 60 + 1 * 200) / 5);
}

// --- Against NVIDIA's own decoder, on files of independent encoders ---

int RunQuietly(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

// The pixels of an uncompressed TARGA as blue, green, red, alpha, top row first.
bool ReadTarga(const std::string& path, PixelImage& image, int& depth) {
    // Accepts type 2, uncompressed true colour, and refuses a file shorter than its size field
    // promises. The pixels start after the 18-byte header and the identification text, whose
    // length is in byte 0.
    const std::vector<uint8_t> bytes = ReadBytes(path);
    if (bytes.size() < 18 || bytes[2] != 2) return false;
    image.width = LoadLE16(bytes.data() + 12);
    image.height = LoadLE16(bytes.data() + 14);
    depth = bytes[16];
    const bool topDown = (bytes[17] & 0x20) != 0;
    const size_t bpp = depth / 8u;
    const size_t start = 18u + bytes[0];
    if (bytes.size() < start + static_cast<size_t>(image.width * image.height) * bpp) return false;
    // Starts from 255 so that a 24-bit file, which fills only three of the four bytes, comes out
    // opaque.
    image.pixels.assign(static_cast<size_t>(image.width * image.height) * 4, 255);
    for (int y = 0; y < image.height; ++y) {
        // Without the top-down bit the file stores the bottom row first: in an image 12 high,
        // output row 0 is file row 11.
        const int row = topDown ? y : image.height - 1 - y;
        for (int x = 0; x < image.width; ++x) {
            const uint8_t* in = bytes.data() + start + (static_cast<size_t>(row * image.width + x)) * bpp;
            uint8_t* out = image.pixels.data() + static_cast<size_t>(y * image.width + x) * 4;
            for (size_t c = 0; c < bpp; ++c) out[c] = in[c];
        }
    }
    return true;
}

// The sample pixels are already in the byte order of a 32-bit TARGA, so they are copied behind the
// header unchanged, and the top-left origin saves turning the rows round.
void WriteTargaInput(const std::string& path, const SampleImage& image) {
    std::vector<uint8_t> bytes(18 + image.pixels.size(), 0);
    bytes[2] = 2;
    StoreLE16(bytes.data() + 12, static_cast<uint16_t>(image.width));
    StoreLE16(bytes.data() + 14, static_cast<uint16_t>(image.height));
    bytes[16] = 32;
    bytes[17] = 0x28;  // top-left origin, 8 alpha bits
    std::copy(image.pixels.begin(), image.pixels.end(), bytes.begin() + 18);
    WriteBytes(path, bytes);
}

// The decoder under test runs first, then nvdecompress, whose TARGA is expected beside the input
// with .dds replaced by .tga. A failed ASSERT leaves only this function, so the caller goes on
// with its next file; the label tells which one failed.
void ExpectSameAsNvdecompress(const std::string& dds, const std::string& label) {
    PixelImage ours;
    ASSERT_EQ(ReadDdsFile(dds, ours), DdsResult::kOk) << label;
    ASSERT_EQ(RunQuietly("nvdecompress '" + dds + "'"), 0) << label;
    PixelImage theirs;
    int depth = 0;
    ASSERT_TRUE(ReadTarga(dds.substr(0, dds.size() - 4) + ".tga", theirs, depth)) << label;
    ASSERT_EQ(ours.width, theirs.width) << label;
    ASSERT_EQ(ours.height, theirs.height) << label;
    // Counts the differing bytes to report one number for a file, not a message for each byte.
    size_t differing = 0;
    for (size_t i = 0; i < ours.pixels.size(); ++i) {
        if (depth == 24 && i % 4 == 3) continue;  // no alpha in a 24-bit TARGA
        differing += ours.pixels[i] != theirs.pixels[i];
    }
    EXPECT_EQ(differing, 0u) << label;
}

TEST(DdsDecode, SameAsNvdecompressOnFilesOfNvcompressAndImageMagick) {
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
        SampleImage image = RandomImage(w, h, ++seed, true);
        // Only the left half is made smooth; the right half keeps its noise. Alpha is left at 255,
        // as the image was made opaque.
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w / 2; ++x) {
                uint8_t* p = image.pixels.data() + static_cast<size_t>(y * w + x) * 4;
                p[0] = static_cast<uint8_t>(x * 8), p[1] = static_cast<uint8_t>(y * 9), p[2] = 90;
            }
        }
        const std::string base = folder.File(std::string("i").append(std::to_string(w)).append("x").append(std::to_string(h)));
        WriteTargaInput(base + ".tga", image);
        ASSERT_EQ(RunQuietly("nvcompress -nomips -bc1 '" + base + ".tga' '" + base + "_nv1.dds'"), 0);
        ASSERT_EQ(RunQuietly("nvcompress -nomips -rgb '" + base + ".tga' '" + base + "_nvrgb.dds'"), 0);
        ASSERT_EQ(RunQuietly("convert '" + base + ".tga' -alpha off -define dds:compression=dxt1 -define dds:mipmaps=0 '" +
                      base + "_im1.dds'"),
                  0);
        ASSERT_EQ(RunQuietly("convert '" + base + ".tga' -alpha off -define dds:compression=none -define dds:mipmaps=0 '" +
                      base + "_imrgb.dds'"),
                  0);
        // The suffix keeps each decoded TARGA apart from base.tga, the input that the encoders
        // share.
        for (const char* suffix : {"_nv1", "_nvrgb", "_im1", "_imrgb"}) {
            ExpectSameAsNvdecompress(base + suffix + ".dds", base + suffix);
        }
    }
}

}  // namespace
}  // namespace kestrel::landsmith
