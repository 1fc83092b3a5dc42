// The viewer's texture files: every format it reads decodes to its colours;
// anything but a regular file, a header that claims more than the file or
// the limits allow, and allocations that fail all end in a refusal, never in
// a hang, a crash or gigabytes taken.

#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "render/render_fixtures.h"
#include "support/test_platform.h"
#include "vistaro/app/texture_file.h"

namespace kestrel::vistaro {
namespace {

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// An 18-byte TGA header; a colour-mapped one (type 1 or 9) has a 256-entry
// 24-bit map whose entry 1 is (r, g, b).  body follows the header and map.
std::vector<uint8_t> Tga(int type, int bits, int width, int height, const std::vector<uint8_t>& body,
                         uint8_t r = 0, uint8_t g = 0, uint8_t b = 0) {
    const bool mapped = type == 1 || type == 9;
    std::vector<uint8_t> bytes(18, 0);
    bytes[1] = mapped ? 1 : 0;
    bytes[2] = static_cast<uint8_t>(type);
    bytes[6] = mapped ? 1 : 0;  // 256 map entries
    bytes[7] = mapped ? 24 : 0;
    bytes[12] = static_cast<uint8_t>(width);
    bytes[13] = static_cast<uint8_t>(width >> 8);
    bytes[14] = static_cast<uint8_t>(height);
    bytes[15] = static_cast<uint8_t>(height >> 8);
    bytes[16] = static_cast<uint8_t>(bits);
    if (mapped) {
        std::vector<uint8_t> map(256 * 3, 0);
        map[3] = b;
        map[4] = g;
        map[5] = r;
        bytes.insert(bytes.end(), map.begin(), map.end());
    }
    bytes.insert(bytes.end(), body.begin(), body.end());
    return bytes;
}

std::vector<uint8_t> Dxt1Dds(uint16_t colour565) {
    std::vector<uint8_t> dds(128 + 8, 0);
    auto put = [&](size_t at, uint32_t v) {
        for (int k = 0; k < 4; ++k) dds[at + k] = static_cast<uint8_t>(v >> (8 * k));
    };
    put(0, 0x20534444);
    put(4, 124);
    put(12, 4);
    put(16, 4);
    put(76, 32);
    put(80, 0x4);
    put(84, 0x31545844);
    dds[128] = static_cast<uint8_t>(colour565);
    dds[129] = static_cast<uint8_t>(colour565 >> 8);
    return dds;
}

// Saves a width x height surface of one colour with saver.
template <class Saver>
void SaveSolid(int width, int height, uint8_t r, uint8_t g, uint8_t b, Saver saver) {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 24, SDL_PIXELFORMAT_RGB24);
    ASSERT_NE(surface, nullptr);
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, r, g, b));
    ASSERT_EQ(saver(surface), 0) << IMG_GetError();
    SDL_FreeSurface(surface);
}

TEST(TextureFile, EveryFormatDecodesToItsColours) {
    ScratchFolder folder;
    const std::string bmp = folder.Path("solid.bmp"), png = folder.Path("solid.png"), jpeg = folder.Path("solid.jpg");
    WriteSolidBmp(bmp, 5, 3, 200, 100, 50);
    SaveSolid(5, 3, 200, 100, 50, [&](SDL_Surface* s) { return IMG_SavePNG(s, png.c_str()); });
    SaveSolid(16, 8, 200, 100, 50, [&](SDL_Surface* s) { return IMG_SaveJPG(s, jpeg.c_str(), 100); });
    WriteFile(folder.Path("mapped.tga"), Tga(1, 8, 3, 2, std::vector<uint8_t>(6, 1), 200, 100, 50));
    // One run packet of 15 pixels, blue, green, red.
    WriteFile(folder.Path("runs.TGA"), Tga(10, 24, 5, 3, {0x8E, 50, 100, 200}));
    WriteFile(folder.Path("tile.dds"), Dxt1Dds(0xC326));  // 198, 101, 49 in 5:6:5

    struct Case {
        std::string path;
        int width, height, tolerance;
    };
    const Case cases[] = {
        {bmp, 5, 3, 0},
        {png, 5, 3, 0},
        {jpeg, 16, 8, 4},
        {folder.Path("mapped.tga"), 3, 2, 0},
        {folder.Path("runs.TGA"), 5, 3, 0},
        {folder.Path("tile.dds"), 4, 4, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        BgraImage image;
        ASSERT_EQ(LoadTextureImage(c.path, image), 0);
        ASSERT_EQ(image.width, c.width);
        ASSERT_EQ(image.height, c.height);
        ASSERT_EQ(image.pixels.size(), static_cast<size_t>(c.width) * c.height * 4);
        // Blue, green, red, alpha.
        const uint8_t* last = image.pixels.data() + image.pixels.size() - 4;
        EXPECT_NEAR(last[2], 200, c.tolerance);
        EXPECT_NEAR(last[1], 100, c.tolerance);
        EXPECT_NEAR(last[0], 50, c.tolerance);
        EXPECT_EQ(last[3], 255);
    }
}

TEST(TextureFile, OnlyRegularFilesAreRead) {
    using kestrel::testing::NotAFile;
    ScratchFolder folder;
    WriteSolidBmp(folder.Path("good.bmp"), 2, 2, 1, 2, 3);

    // A pipe without a writer used to block the reader for ever, and
    // /dev/zero to be read until memory ran out.
    for (const NotAFile kind : kestrel::testing::kNotAFileKinds) {
        SCOPED_TRACE(kestrel::testing::NotAFileName(kind));
        const std::string path = kestrel::testing::PutNotAFile(folder.Path("bad.bmp"), kind);
        ASSERT_FALSE(path.empty());
        BgraImage image;
        EXPECT_EQ(LoadTextureImage(path, image), kInvalidImageData);
        EXPECT_EQ(image.width, 0);
        EXPECT_TRUE(image.pixels.empty());
    }
    const std::string link = folder.Path("link.bmp");
    if (!kestrel::testing::MakeSymbolicLink(folder.Path("good.bmp"), link)) GTEST_SKIP() << "no symbolic links here";
    BgraImage image;
    EXPECT_EQ(LoadTextureImage(link, image), 0);
    EXPECT_EQ(image.width, 2);
}

TEST(TextureFile, HeadersThatClaimTooMuchAreRefusedBeforeDecoding) {
    ScratchFolder folder;
    // 8-bit colour-mapped TGAs of 17 KB that claim up to 65535 x 65535
    // pixels: SDL_image's own loader took gigabytes for them and crashed.
    auto claim = [](int type, int side) { return Tga(type, 8, side, side, std::vector<uint8_t>(17 * 1024 - 786, 1)); };
    const uint8_t gif[] = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0, 0, 0, 255, 255, 255,
                           0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0, 0x3B};
    struct Case {
        const char* file;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"46341.tga", claim(1, 46341)},
        {"65535.tga", claim(1, 65535)},
        {"40000.tga", claim(1, 40000)},
        {"20000.tga", claim(1, 20000)},
        {"runs-65535.tga", claim(9, 65535)},
        // Decoded before as a 0 x 5 image, copied from a null row.
        {"zero-wide.tga", Tga(1, 8, 0, 5, std::vector<uint8_t>(5, 1))},
        // 1000 x 1000 run-length pixels need 15626 bytes at least.
        {"short-runs.tga", Tga(9, 8, 1000, 1000, std::vector<uint8_t>(200, 0xFF))},
        {"empty.tga", {}},
        // SDL_image decoded GIF (and a dozen other formats) before; the viewer
        // now takes only the formats whose headers it checks.
        {"picture.gif", std::vector<uint8_t>(std::begin(gif), std::end(gif))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        WriteFile(folder.Path(c.file), c.bytes);
        BgraImage image;
        EXPECT_EQ(LoadTextureImage(folder.Path(c.file), image), kInvalidImageData);
        EXPECT_TRUE(image.pixels.empty());
    }
}

TEST(TextureFile, AllocationFailuresEndInARefusal) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#else
    if (!kestrel::testing::CanLimitMemory()) GTEST_SKIP() << "no memory limit can be set here";
    // 8192 x 8192 grey pixels in 1 MB of runs: SDL_image takes 64 MB for
    // them, the conversion to RGBA 256 MB, the copy another 256 MB.  Each
    // limit lets one more of these succeed; the copy's failure used to end
    // the program with an uncaught std::bad_alloc.
    ScratchFolder folder;
    std::vector<uint8_t> runs;
    for (int k = 0; k < 8192 * 8192 / 128; ++k) runs.insert(runs.end(), {0xFF, 0x80});
    const std::string path = folder.Path("grey.tga");
    WriteFile(path, Tga(11, 8, 8192, 8192, runs));
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const uint64_t headroom : {16u << 20, 160u << 20, 400u << 20}) {
        EXPECT_EXIT(
            {
                kestrel::testing::LimitMemoryToCurrentPlus(headroom);
                BgraImage image;
                const int result = LoadTextureImage(path, image);
                std::_Exit(result == kInvalidImageData && image.pixels.empty() ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "")
            << (headroom >> 20) << " MB";
    }
#endif
}

}  // namespace
}  // namespace kestrel::vistaro
