#include <gtest/gtest.h>
#include <nvtt/nvtt.h>

#include <cstring>
#include <random>

#include "formats/byte_order.h"
#include "console/console.h"
#include "core/dds_file.h"
#include "landsmith/dxt1_encoder.h"
#include "landsmith/far_tiles.h"
#include "landsmith/tile_images.h"
#include "landsmith/tile_resample.h"
#include "support/library_resize.h"
#include "support/test_support.h"
#include "tools/texture_generator.h"
#include "support/console_capture.h"

namespace kestrel::landsmith {
namespace {

using kestrel::testing::LibraryResize;
using kestrel::testing::TempFolder;
using kestrel::testing::WriteBytes;

// The count is in pixels and the result has four bytes for each. The generator is passed by
// reference and moves on with each byte, so adding or reordering calls changes the images that
// follow.
std::vector<uint8_t> RandomPixels(size_t count, std::mt19937& random) {
    std::vector<uint8_t> pixels(count * 4);
    for (uint8_t& b : pixels) b = static_cast<uint8_t>(random() & 0xFF);
    return pixels;
}

TEST(TileResample, ShrinkingMatchesTheLibrarysResizeByteForByte) {
    // The standard fixes the output of mt19937 for a given seed. Sizes are taken with % and not
    // with a distribution, whose results may differ between standard libraries, so a failing round
    // can be repeated anywhere.
    std::mt19937 random(20240611);
    // One workspace serves every size in the test, so anything left over from a larger round would
    // show up as a mismatch in a smaller one.
    ResampleWorkspace workspace;
    for (int round = 0; round < 120; ++round) {
        const int width = 1 + static_cast<int>(random() % 150);
        const int height = 1 + static_cast<int>(random() % 150);
        const int longest = std::max(width, height);
        // A 1 x 1 image cannot shrink, and the next line would take a remainder by longest - 1 =
        // 0.
        if (longest < 2) continue;
        const int maxExtent = 1 + static_cast<int>(random() % static_cast<unsigned>(longest - 1));
        // The longer side becomes maxExtent and the other follows by integer division, but never
        // below 1. For 150 x 2 and a maxExtent of 10, the sides are 10 and max(1, 20 / 150) = 1.
        // LibraryResize is given only maxExtent, so this rounding has to agree with its own, which
        // the size check below confirms first.
        const int targetWidth = std::max(1, width * maxExtent / longest);
        const int targetHeight = std::max(1, height * maxExtent / longest);
        const std::vector<uint8_t> source = RandomPixels(static_cast<size_t>(width * height), random);
        std::vector<uint8_t> ours;
        ASSERT_TRUE(ResampleLinearLight(source, width, height, targetWidth, targetHeight, ours, workspace));
        const std::vector<uint8_t> theirs = LibraryResize(source, width, height, maxExtent);
        ASSERT_EQ(ours.size(), theirs.size()) << width << "x" << height << " to " << maxExtent;
        EXPECT_EQ(ours, theirs) << width << "x" << height << " to " << targetWidth << "x" << targetHeight;
    }
    // The sizes mode "c" meets: large textures to small entries.
    for (const auto& [edge, target] : {std::pair{1024, 16}, {256, 16}, {512, 16}, {100, 16}, {32, 16}}) {
        const std::vector<uint8_t> source = RandomPixels(static_cast<size_t>(edge * edge), random);
        std::vector<uint8_t> ours;
        ASSERT_TRUE(ResampleLinearLight(source, edge, edge, target, target, ours, workspace));
        EXPECT_EQ(ours, LibraryResize(source, edge, edge, target)) << edge;
    }
}

TEST(TileResample, KernelsOfIntegerRatios) {
    ResampleKernel kernel;
    BuildBoxKernel(256, 16, kernel);
    // There is one more entry than outputs, so output i owns the taps from firstTap[i] up to
    // firstTap[i + 1]. Going from 256 to 16 gives 16 taps each, with weight 1/16 = 0.0625. That is
    // exact in binary, so the floats can be compared for equality.
    ASSERT_EQ(kernel.firstTap.size(), 17u);
    EXPECT_EQ(kernel.firstTap[1], 16);
    for (int t = 0; t < 16; ++t) EXPECT_EQ(kernel.weight[static_cast<size_t>(t)], 0.0625f);
    BuildBoxKernel(32, 16, kernel);
    EXPECT_EQ(kernel.source, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18,
                                                   19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31}));
    EXPECT_EQ(kernel.weight, std::vector<float>(32, 0.5f));
    // Enlarging repeats samples, each output one source sample.
    BuildBoxKernel(2, 4, kernel);
    EXPECT_EQ(kernel.source, (std::vector<int32_t>{0, 0, 1, 1}));
    EXPECT_EQ(kernel.weight, std::vector<float>(4, 1.0f));
}

TEST(TileResample, RefusesSizesOutsideItsRange) {
    ResampleWorkspace workspace;
    // The buffer starts with three bytes to show that a refused call empties it and does not leave
    // old pixels behind.
    std::vector<uint8_t> out{1, 2, 3};
    // Sixteen bytes are exactly a 2 x 2 image, so the first and last calls fail on their target
    // size alone, while 3 x 2 would need 24 bytes.
    const std::vector<uint8_t> source(16, 0);
    EXPECT_FALSE(ResampleLinearLight(source, 2, 2, 0, 1, out, workspace));
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(ResampleLinearLight(source, 3, 2, 1, 1, out, workspace));  // source too short
    EXPECT_FALSE(ResampleLinearLight(source, 2, 2, kResampleMaxEdge + 1, 1, out, workspace));
}

void WriteTexture(const std::string& path, int width, int height, uint32_t number, DdsWriteFormat format) {
    WriteBytes(path, BuildSampleDds(MakeSampleTexture(width, height, number, false), format));
}

TEST(LoadDdsScaled, ScalesToTheTargetWidthKeepingTheAspect) {
    TempFolder folder;
    WriteTexture(folder.File("square.dds"), 256, 256, 1, DdsWriteFormat::kDxt1);
    WriteTexture(folder.File("wide.dds"), 512, 256, 2, DdsWriteFormat::kBgra32);
    ConsoleCapture capture;
    std::vector<uint8_t> pixels;
    EXPECT_EQ(LoadDdsScaled(folder.File("square.dds"), 16, pixels, capture.Run()), 1024u);
    EXPECT_EQ(pixels.size(), 1024u);
    EXPECT_EQ(LoadDdsScaled(folder.File("wide.dds"), 16, pixels, capture.Run()), 512u);

    // The same pixels as decoding and resampling by hand.
    BgraImage decoded;
    ASSERT_EQ(ReadDdsFile(folder.File("wide.dds"), decoded), DdsResult::kOk);
    ResampleWorkspace workspace;
    std::vector<uint8_t> expected;
    ASSERT_TRUE(ResampleLinearLight(decoded.pixels, 512, 256, 16, 8, expected, workspace));
    EXPECT_EQ(pixels, expected);

    // A target below 1 keeps the size (and still goes through linear light).
    EXPECT_EQ(LoadDdsScaled(folder.File("wide.dds"), 0, pixels, capture.Run()), 512u * 256u * 4u);
    EXPECT_TRUE(capture.Records().empty());
}

TEST(LoadDdsScaled, InvalidOrMissingFilesGiveZeroAndTheMessage) {
    TempFolder folder;
    std::vector<uint8_t> file = BuildSampleDds(MakeSampleTexture(8, 8, 3, false), DdsWriteFormat::kDxt1);
    StoreLE32(file.data() + 4, 100);
    WriteBytes(folder.File("size100.dds"), file);
    file = BuildSampleDds(MakeSampleTexture(8, 8, 3, false), DdsWriteFormat::kDxt1);
    StoreLE32(file.data() + 108, 0);
    WriteBytes(folder.File("nocaps.dds"), file);
    file.resize(140);
    StoreLE32(file.data() + 108, 0x1000);
    WriteBytes(folder.File("short.dds"), file);
    for (const char* name : {"size100.dds", "nocaps.dds", "short.dds", "missing.dds"}) {
        ConsoleCapture capture;
        std::vector<uint8_t> pixels(10, 1);
        EXPECT_EQ(LoadDdsScaled(folder.File(name), 16, pixels, capture.Run()), 0u) << name;
        EXPECT_TRUE(pixels.empty());
        EXPECT_EQ(capture.Records(), (std::vector<ConsoleRecord>{
                                         {12, "The file '" + folder.File(name) + "' is not a valid DDS file.\n"}}));
    }
}

TEST(LoadDdsSquare, SmallOrNonSquareTexturesAreResampledToTheEntrySize) {
    TempFolder folder;
    WriteTexture(folder.File("wide.dds"), 64, 32, 4, DdsWriteFormat::kBgra32);
    WriteTexture(folder.File("small.dds"), 8, 8, 5, DdsWriteFormat::kDxt1);
    WriteTexture(folder.File("big.dds"), 64, 64, 6, DdsWriteFormat::kDxt1);
    ConsoleCapture capture;
    TextureWorkspace workspace;
    std::vector<uint8_t> pixels;
    bool reshaped = false;
    EXPECT_EQ(LoadDdsSquare(folder.File("wide.dds"), 16, pixels, workspace, reshaped, capture.Run()), 1024u);
    EXPECT_TRUE(reshaped);
    EXPECT_EQ(LoadDdsSquare(folder.File("small.dds"), 16, pixels, workspace, reshaped, capture.Run()), 1024u);
    EXPECT_TRUE(reshaped);
    EXPECT_EQ(LoadDdsSquare(folder.File("big.dds"), 16, pixels, workspace, reshaped, capture.Run()), 1024u);
    EXPECT_FALSE(reshaped);
    std::vector<uint8_t> scaled;
    LoadDdsScaled(folder.File("big.dds"), 16, scaled, capture.Run());
    EXPECT_EQ(pixels, scaled);
}

TEST(HalveTile, UniformTileStaysUniform) {
    for (const uint8_t value : {uint8_t{0}, uint8_t{37}, uint8_t{128}, uint8_t{255}}) {
        std::vector<uint8_t> tile(32 * 32 * 4);
        for (size_t i = 0; i < tile.size(); i += 4) tile[i] = value, tile[i + 1] = 200, tile[i + 2] = 10, tile[i + 3] = 255;
        std::vector<uint8_t> halved{9};
        // The tile is handed over by move, so each value builds a new one. The single byte already
        // in halved has to be replaced, not added to.
        ASSERT_EQ(HalveTile(std::move(tile), 32, halved), 16u * 16u * 4u);
        for (size_t i = 0; i < halved.size(); i += 4) {
            // Up to the truncation of linear light and back.
            EXPECT_LE(value - halved[i], 1) << int{value};
            EXPECT_GE(value - halved[i], 0);
            EXPECT_LE(200 - halved[i + 1], 1);
            EXPECT_LE(10 - halved[i + 2], 1);
            EXPECT_LE(255 - halved[i + 3], 1);
        }
        // Comparing the buffer with itself shifted by one pixel checks each pixel against the
        // next, so all of them have to be equal.
        EXPECT_EQ(std::memcmp(halved.data(), halved.data() + 4, halved.size() - 4), 0);
    }
}

TEST(HalveTile, AveragesTwoByTwoInLinearLight) {
    std::mt19937 random(5);
    std::vector<uint8_t> tile = RandomPixels(8 * 8, random);
    // HalveTile takes the tile by move, so the library's version needs a copy made beforehand.
    const std::vector<uint8_t> copy = tile;
    std::vector<uint8_t> halved;
    ASSERT_EQ(HalveTile(std::move(tile), 8, halved), 64u);
    EXPECT_EQ(halved, LibraryResize(copy, 8, 8, 4));
}

TEST(EncodeDxt1, ThirtyTwoSquareGivesSixtyFourBlocks) {
    std::mt19937 random(11);
    std::vector<uint8_t> blocks;
    EXPECT_EQ(EncodeDxt1(blocks, 32, RandomPixels(32 * 32, random)), 512u);
    EXPECT_EQ(blocks.size(), 512u);

    // A uniform image: one colour, all blocks alike.
    std::vector<uint8_t> flat(32 * 32 * 4);
    for (size_t i = 0; i < flat.size(); i += 4) flat[i] = 0, flat[i + 1] = 0, flat[i + 2] = 255, flat[i + 3] = 255;
    ASSERT_EQ(EncodeDxt1(blocks, 32, std::move(flat)), 512u);
    for (size_t b = 0; b < 64; ++b) {
        EXPECT_EQ(std::memcmp(blocks.data(), blocks.data() + 8 * b, 8), 0);
    }
    // The bytes are in blue, green, red order, so the image is pure red, which is 0xF800 in 5-6-5
    // bits. A DXT1 block starts with two 16-bit colours, and a solid block may hold its colour in
    // either one.
    EXPECT_TRUE(LoadLE16(blocks.data()) == 0xF800 || LoadLE16(blocks.data() + 2) == 0xF800);

    EXPECT_EQ(EncodeDxt1(blocks, 30, std::vector<uint8_t>(30 * 30 * 4)), 0u);  // not a multiple of 4
    EXPECT_EQ(EncodeDxt1(blocks, 32, std::vector<uint8_t>(100)), 0u);          // too short
}

TEST(EncodeDxt1, BlocksInRowMajorOrderAndTilesStackedAsSeparateCalls) {
    std::mt19937 random(12);
    std::vector<uint8_t> stacked;
    std::vector<uint8_t> separate;
    for (int t = 0; t < 3; ++t) {
        std::vector<uint8_t> tile = RandomPixels(16 * 16, random);
        // Mark block (1, 0) solid green and block (0, 1) solid blue.
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 4; ++x) {
                // A 16-pixel tile has four blocks per row, so the block to the right of the first
                // is number 1 and the one below it is number 4. The solid colours make those two
                // recognisable, which would expose a swap of rows and columns.
                uint8_t* right = tile.data() + (static_cast<size_t>(y) * 16 + 4 + x) * 4;
                right[0] = 0, right[1] = 255, right[2] = 0;
                uint8_t* below = tile.data() + (static_cast<size_t>(4 + y) * 16 + x) * 4;
                below[0] = 255, below[1] = 0, below[2] = 0;
            }
        }
        // The tile has to be copied into the stack before the encoder call below takes it by move.
        stacked.insert(stacked.end(), tile.begin(), tile.end());
        std::vector<uint8_t> blocks;
        ASSERT_EQ(EncodeDxt1(blocks, 16, std::move(tile)), 128u);
        const auto hasColour = [&](size_t block, uint16_t colour) {
            return LoadLE16(blocks.data() + 8 * block) == colour || LoadLE16(blocks.data() + 8 * block + 2) == colour;
        };
        EXPECT_TRUE(hasColour(1, 0x07E0));
        EXPECT_TRUE(hasColour(4, 0x001F));
        separate.insert(separate.end(), blocks.begin(), blocks.end());
    }
    std::vector<uint8_t> together;
    // Each 16 x 16 tile gives 16 blocks of 8 bytes, or 128 bytes, and three give 384. Equality
    // with the separate calls shows that no block mixes pixels from two neighbouring tiles.
    ASSERT_EQ(EncodeDxt1Tiles(together, 16, 3, stacked), 384u);
    EXPECT_EQ(together, separate);
}

}  // namespace
}  // namespace kestrel::landsmith
