// Frames of the real viewer drawn by OpenGL on SDL's offscreen driver at
// 400 x 300, read back and compared with the expected pixels.

#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "render/render_fixtures.h"
#include "support/test_platform.h"
#include "vistaro/app/my_d3d_application.h"

namespace kestrel::vistaro {
namespace {

// Channels are int rather than bytes, so that differences between two colours can go below zero.
struct Rgb {
    int r, g, b;
};

class RenderedFrame : public ::testing::Test {
protected:
    void SetUp() override {
        // Must come before Open, because SDL reads the driver setting when its video part starts.
        UseHeadlessVideo();
        WriteSolidBmp(folder.Path("texture.bmp"), 8, 8, 200, 100, 50);
    }

    // Opens the viewer on grid with the texture file; false when it fails.
    bool Open(const HeightGrid& grid, const std::string& texture = "", int width = 400, int height = 300) {
        if (BuildTerrainMesh(grid, mesh) != 0) return false;
        // An empty texture name stands for the solid (200, 100, 50) file that SetUp wrote.
        app = std::make_unique<CMyD3DApplication>(mesh, texture.empty() ? folder.Path("texture.bmp") : texture);
        app->SetInitialClientSize(width, height);
        // On failure app is kept, so a test can still ask it for its exit code.
        if (app->Create() < 0) return false;
        // Replaces the start view's heading, so that tests can count yaw from 0.
        app->Camera().yaw = 0.0f;
        return true;
    }

    // Eye over (x, z) looking straight down.
    void LookDown(float x, float height, float z) {
        app->Camera().position = {x, height, z};
        // Pitch grows downward: pi/2 is straight down, and 3 pi/2 straight up.
        app->Camera().pitch = kPi / 2.0f;
    }

    // A failed ASSERT leaves only this helper, not the test that called it, so the test runs on
    // after the failure is recorded.
    void Frames(int count) { ASSERT_EQ(app->RunFrames(count), 0); }

    Rgb Pixel(int x, int y) {
        const BgraImage image = app->ReadBackBuffer();
        const uint8_t* p = image.pixels.data() + (static_cast<size_t>(y) * image.width + x) * 4;
        // The image stores blue, green, red, alpha, so the channels are picked in reverse. Row 0
        // is the top of the picture.
        return {p[2], p[1], p[0]};
    }


    ScratchFolder folder;
    TerrainMesh mesh;
    std::unique_ptr<CMyD3DApplication> app;
};

void ExpectNear(Rgb actual, Rgb expected, int tolerance = 3) {
    EXPECT_NEAR(actual.r, expected.r, tolerance);
    EXPECT_NEAR(actual.g, expected.g, tolerance);
    EXPECT_NEAR(actual.b, expected.b, tolerance);
}

// The sky's brightness follows the sun's height: black at 0 and 180 degrees, full at 90, half at
// 45. With the lights off it is full whatever the angle, which the third case shows at 45 degrees.
TEST_F(RenderedFrame, SkyFollowsTheSun) {
    struct Case {
        bool lightsOn;
        float angle;
        Rgb sky;
    };
    const Case cases[] = {
        {true, 45.0f, {66, 77, 127}}, {true, 90.0f, {133, 155, 255}}, {false, 45.0f, {133, 155, 255}},
        {true, 0.0f, {0, 0, 0}},      {true, 180.0f, {0, 0, 0}},
    };
    ASSERT_TRUE(Open(FlatGrid(3, 100.0f, 0)));
    // Level over a grid too small to reach the picture: only sky in view.
    app->Camera().position = {100.0f, 500.0f, 100.0f};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        app->Viewer().lightsOn = c.lightsOn;
        app->Viewer().lightAngle = c.angle;
        Frames(1);
        ExpectNear(Pixel(200, 150), c.sky, 1);
        // A second point near the corner, to show that the whole picture is sky and not just its
        // middle.
        ExpectNear(Pixel(390, 290), c.sky, 1);
    }
}

TEST_F(RenderedFrame, TerrainShadingFollowsLightsAndTextures) {
    struct Case {
        const char* name;
        bool lightsOn;
        bool texturesOn;
        float angle;
        Rgb terrain;
    };
    // Flat ground takes the light by the sine of the sun's angle. At 45 degrees that is 0.707, so
    // (200, 100, 50) becomes (141, 71, 35), and untextured white becomes 180.
    const Case cases[] = {
        {"lit from 45 degrees", true, true, 45.0f, {141, 71, 35}},
        {"lit from above", true, true, 90.0f, {200, 100, 50}},
        {"lights off: texture unshaded", false, true, 45.0f, {200, 100, 50}},
        {"textures off: grey shading", true, false, 45.0f, {180, 180, 180}},
        {"textures and lights off: white", false, false, 45.0f, {255, 255, 255}},
        {"sun on the horizon: flat ground dark", true, true, 0.0f, {0, 0, 0}},
    };
    ASSERT_TRUE(Open(FlatGrid(3, 100.0f, 0)));
    // From 150 above, the 45 degree field of view covers about 62 units up and down and 83 to each
    // side. The ground reaches 100 each way, so it fills the picture.
    LookDown(100.0f, 150.0f, 100.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app->Viewer().lightsOn = c.lightsOn;
        app->Viewer().texturesOn = c.texturesOn;
        app->Viewer().lightAngle = c.angle;
        // The lighting state set by one frame holds for the next.
        Frames(2);
        ExpectNear(Pixel(200, 150), c.terrain);
        ExpectNear(Pixel(20, 280), c.terrain);
    }
}

TEST_F(RenderedFrame, LowSunLightsSlopesThatFaceIt) {
    // Ground rising toward +x: its normals lean toward -x.
    HeightGrid grid = FlatGrid(9, 100.0f, 0);
    // Each step of 100 along x rises by 20, so the normal is (-0.2, 1, 0) divided by 1.02. Its
    // part along -x, 0.196, is the share of a horizontal light along +x that the slope receives.
    for (int j = 0; j < 9; ++j)
        for (int i = 0; i < 9; ++i) grid.elevations[static_cast<size_t>(j * 9 + i)] = static_cast<int16_t>(20 * i);
    ASSERT_TRUE(Open(grid));
    LookDown(400.0f, 300.0f, 400.0f);
    app->Viewer().texturesOn = false;
    app->Viewer().lightAngle = 0.0f;  // light travelling along +x
    Frames(2);
    const Rgb lit = Pixel(200, 150);
    EXPECT_NEAR(lit.r, 50, 4);  // 255 x 0.196
    EXPECT_EQ(lit.r, lit.g);
    app->Viewer().lightAngle = 180.0f;
    // Light now travels toward -x and strikes the slope from behind, so nothing is left. One frame
    // will do, as the light itself is set before the terrain is drawn.
    Frames(1);
    ExpectNear(Pixel(200, 150), {0, 0, 0}, 1);
}

TEST_F(RenderedFrame, WireframeFromTheNextFrameOn) {
    ASSERT_TRUE(Open(FlatGrid(3, 100.0f, 0)));
    LookDown(100.0f, 150.0f, 100.0f);
    app->Viewer().lightsOn = false;
    app->Viewer().texturesOn = false;
    Frames(2);
    // The share of pixels with all three channels above 250. Lights and textures are off, so
    // filled ground is pure white.
    auto whiteShare = [this] {
        const BgraImage image = app->ReadBackBuffer();
        size_t white = 0;
        for (size_t k = 0; k < image.pixels.size(); k += 4)
            if (image.pixels[k] > 250 && image.pixels[k + 1] > 250 && image.pixels[k + 2] > 250) ++white;
        return static_cast<double>(white) / (image.pixels.size() / 4);
    };
    // Not 1.0, because the HUD's hint covers a few of the pixels.
    EXPECT_GT(whiteShare(), 0.95);
    TapKey(SDL_SCANCODE_Q, SDLK_q);
    // This frame handles the key but draws its terrain before it sets the new fill mode, so the
    // ground is still solid. The next frame is the first one in wireframe.
    Frames(1);
    EXPECT_GT(whiteShare(), 0.95);
    Frames(1);
    EXPECT_LT(whiteShare(), 0.05);
    // A point between the wires, where the full-brightness sky of lights off shows through.
    ExpectNear(Pixel(150, 100), {133, 155, 255}, 1);
}

TEST_F(RenderedFrame, SunMarkerIsYellow) {
    ASSERT_TRUE(Open(FlatGrid(3, 100.0f, 0)));
    // Looking straight up from the grid centre at the noon sun.
    app->Camera().position = {100.0f, 200.0f, 100.0f};
    // Three quarters of a turn downward is the same as a quarter turn up.
    app->Camera().pitch = 3.0f * kPi / 2.0f;
    app->Viewer().lightAngle = 90.0f;
    Frames(2);
    ExpectNear(Pixel(200, 150), {255, 255, 0}, 1);
    // The lower left corner lies outside the sun's disc and away from the hint, so it shows the
    // plain noon sky.
    ExpectNear(Pixel(5, 295), {133, 155, 255}, 1);
}

TEST_F(RenderedFrame, HeldNumpadKeysTurnTheCamera) {
    ASSERT_TRUE(Open(FlatGrid(3, 100.0f, 0)));
    PushKey(SDL_SCANCODE_KP_8, SDLK_KP_8);
    Frames(5);
    PushKey(SDL_SCANCODE_KP_8, SDLK_KP_8, false);
    Frames(2);
    // Five frames of at most 0.8 / 60 radians each, upward.
    EXPECT_NEAR(app->Camera().pitch, kTwoPi - 5.0f * 0.8f / 60.0f, 1e-4);
    PushKey(SDL_SCANCODE_KP_6, SDLK_KP_6);
    Frames(3);
    PushKey(SDL_SCANCODE_KP_6, SDLK_KP_6, false);
    Frames(1);
    EXPECT_NEAR(app->Camera().yaw, 3.0f * 0.8f / 60.0f, 1e-4);
}

// Ink of one HUD colour class within a band of rows.
enum class Ink { None, Yellow, Green, Red, Blue, Other };

// Names the colour by which channels moved away from the background. On black, ink raises
// channels: yellow raises red and green. On white it can only lower them: yellow lowers blue
// alone. A change of 60 or less counts as background, which drops the faint edges of smoothed
// glyphs.
Ink Classify(Rgb p, Rgb background) {
    auto rose = [](int value, int base) { return value - base > 60; };
    auto fell = [](int value, int base) { return base - value > 60; };
    const bool r = rose(p.r, background.r), g = rose(p.g, background.g), b = rose(p.b, background.b);
    const bool lr = fell(p.r, background.r), lg = fell(p.g, background.g), lb = fell(p.b, background.b);
    if (!(r || g || b || lr || lg || lb)) return Ink::None;
    if ((r && g && !b) || (lb && !lr && !lg)) return Ink::Yellow;
    if ((g && !r && !b) || (lr && lb && !lg)) return Ink::Green;
    if ((r && !g && !b) || (lg && lb && !lr)) return Ink::Red;
    if ((b && !r && !g) || (lr && lg && !lb)) return Ink::Blue;
    return Ink::Other;
}

// Adds the reading of HUD text by colour. It checks where ink of which colour stands, not the
// letters, so it does not depend on the exact shapes of the font.
class HudFrame : public RenderedFrame {
protected:
    // The colour most of a text line's ink has, from its top rows.
    Ink LineInk(const BgraImage& image, int line, Rgb background) {
        // One counter for each Ink value, indexed by the enumerator.
        int counts[6] = {};
        for (int y = 14 * line + 3; y <= 14 * line + 10; ++y) {
            for (int x = 0; x < image.width; ++x) {
                const uint8_t* p = image.pixels.data() + (static_cast<size_t>(y) * image.width + x) * 4;
                ++counts[static_cast<int>(Classify({p[2], p[1], p[0]}, background))];
            }
        }
        // Starts past None, which would otherwise win on nearly any line, since most of its pixels
        // are background.
        int best = 1;
        for (int k = 2; k < 6; ++k)
            if (counts[k] > counts[best]) best = k;
        // Fewer than five pixels of the leading colour count as no text, so a few stray ones do
        // not make a line.
        return counts[best] > 4 ? static_cast<Ink>(best) : Ink::None;
    }

    // Columns with ink of a class in rows top..bottom: first and last, or -1.
    std::pair<int, int> InkColumns(const BgraImage& image, int top, int bottom, Ink ink, Rgb background) {
        int first = -1, last = -1;
        for (int y = top; y <= bottom; ++y) {
            for (int x = 0; x < image.width; ++x) {
                const uint8_t* p = image.pixels.data() + (static_cast<size_t>(y) * image.width + x) * 4;
                if (Classify({p[2], p[1], p[0]}, background) != ink) continue;
                if (first < 0 || x < first) first = x;
                last = std::max(last, x);
            }
        }
        return {first, last};
    }

    // Black sky and nothing else in view.
    void DarkScene() {
        app->Camera().position = {100.0f, 500.0f, 100.0f};
        // At angle 0 the sky is black, so ink shows as channels that rise. Drawing level from 500
        // above the small grid keeps the ground out of the picture.
        app->Viewer().lightAngle = 0.0f;
    }
};

TEST_F(HudFrame, StartUpShowsOnlyTheHintInYellowAtTheTopLeft) {
    ASSERT_TRUE(Open(FlatGrid(3, 100.0f, 0)));
    DarkScene();
    Frames(2);
    const BgraImage image = app->ReadBackBuffer();
    EXPECT_EQ(LineInk(image, 0, {0, 0, 0}), Ink::Yellow);
    const auto [first, last] = InkColumns(image, 0, 13, Ink::Yellow, {0, 0, 0});
    // The hint starts about 2 pixels from the left edge. The small range allows for the empty
    // margin inside the first glyph.
    EXPECT_GE(first, 2);
    EXPECT_LE(first, 4);
    EXPECT_LT(last, 200);
    for (int line = 1; line < 20; ++line) EXPECT_EQ(LineInk(image, line, {0, 0, 0}), Ink::None) << line;
}

TEST_F(HudFrame, StatisticsThenHelpBlockLineByLine) {
    // Wide and tall enough for all 29 lines at their own size.
    ASSERT_TRUE(Open(FlatGrid(3, 100.0f, 0), "", 500, 420));
    DarkScene();
    TapKey(SDL_SCANCODE_C, SDLK_c);
    TapKey(SDL_SCANCODE_F1, SDLK_F1);
    Frames(2);
    const BgraImage image = app->ReadBackBuffer();
    std::vector<Ink> expected = {Ink::Yellow, Ink::Green, Ink::Blue, Ink::Blue};
    expected.insert(expected.end(), 8, Ink::Red);      // lines 4 to 11, y = 56 to 154
    expected.insert(expected.end(), 17, Ink::Yellow);  // help from line 12, y = 168
    expected.push_back(Ink::None);
    for (size_t line = 0; line < expected.size(); ++line)
        EXPECT_EQ(LineInk(image, static_cast<int>(line), {0, 0, 0}), expected[line]) << "line " << line;
}

TEST_F(HudFrame, LightsOffMovesTheBlocksUpOneLine) {
    ASSERT_TRUE(Open(FlatGrid(3, 100.0f, 0), "", 500, 420));
    // White terrain filling the picture.
    LookDown(100.0f, 150.0f, 100.0f);
    app->Viewer().lightsOn = false;
    app->Viewer().texturesOn = false;
    app->Viewer().showStats = true;
    app->Viewer().showHelp = true;
    Frames(2);
    const BgraImage image = app->ReadBackBuffer();
    const Rgb white{255, 255, 255};
    std::vector<Ink> expected = {Ink::Yellow, Ink::Red, Ink::Red};  // hint, textures off, lights off
    expected.insert(expected.end(), 8, Ink::Red);
    expected.insert(expected.end(), 17, Ink::Yellow);  // help from line 11, y = 154
    expected.push_back(Ink::None);
    for (size_t line = 0; line < expected.size(); ++line)
        EXPECT_EQ(LineInk(image, static_cast<int>(line), white), expected[line]) << "line " << line;
}

TEST_F(HudFrame, WalkingMarkKeepsTwoPixelsFromTheRightEdge) {
    for (const int width : {400, 640}) {
        SCOPED_TRACE(width);
        ASSERT_TRUE(Open(FlatGrid(3, 100.0f, 0), "", width, 300));
        DarkScene();
        TapKey(SDL_SCANCODE_F, SDLK_f);
        Frames(2);
        ASSERT_TRUE(app->Camera().walkMode);
        const BgraImage image = app->ReadBackBuffer();
        ASSERT_EQ(image.width, width);
        const auto [first, last] = InkColumns(image, 0, 13, Ink::Green, {0, 0, 0});
        // Two free columns at the right mean the last ink is at most width - 3. At 400 pixels it
        // must lie between 394 and 397, and the word must start beyond 320.
        EXPECT_LE(last, width - 3);
        EXPECT_GE(last, width - 6);
        EXPECT_GT(first, width - 80);
        // Closes this viewer before the next Open, which rebuilds the mesh that the viewer still
        // works on.
        app.reset();
    }
}

// Textures in the formats a terrain author brings, each of one colour.
std::vector<uint8_t> ColourMappedTga(uint8_t r, uint8_t g, uint8_t b) {
    std::vector<uint8_t> tga = {0, 1, 1, 0, 0, 0, 1, 24, 0, 0, 0, 0, 4, 0, 4, 0, 8, 0};
    tga[5] = 0;  // 256 colour-map entries
    tga[6] = 1;
    for (int k = 0; k < 256; ++k) {
        // Only entry 7 has the colour and the rest are black, so a decoder that looks up the wrong
        // entry shows it at once.
        const bool used = k == 7;
        tga.insert(tga.end(), {used ? b : uint8_t{0}, used ? g : uint8_t{0}, used ? r : uint8_t{0}});
    }
    // The 4 x 4 pixels, one index byte each, all pointing at entry 7.
    tga.insert(tga.end(), 16, 7);
    return tga;
}

std::vector<uint8_t> Dxt1Dds(uint16_t colour565) {
    // A 128-byte header and one 8-byte block, which in DXT1 holds 4 x 4 pixels.
    std::vector<uint8_t> dds(128 + 8, 0);
    auto put = [&](size_t at, uint32_t v) {
        for (int k = 0; k < 4; ++k) dds[at + k] = static_cast<uint8_t>(v >> (8 * k));
    };
    put(0, 0x20534444);
    put(4, 124);
    put(8, 0x1007);
    put(12, 4);
    put(16, 4);
    put(76, 32);
    put(80, 0x4);
    put(84, 0x31545844);  // DXT1
    // The block's first colour, low byte first, in 5-6-5 bits: F800 has only the five red bits set
    // and decodes to (255, 0, 0).
    dds[128] = static_cast<uint8_t>(colour565);
    dds[129] = static_cast<uint8_t>(colour565 >> 8);
    return dds;  // every index 0: colour 0
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
}

TEST_F(RenderedFrame, ColourMappedTgaAndDxt1TexturesShowTheirColours) {
    struct Case {
        const char* file;
        std::vector<uint8_t> bytes;
        Rgb colour;
    };
    const Case cases[] = {
        {"offsets.tga", ColourMappedTga(30, 160, 90), {30, 160, 90}},
        {"tile.dds", Dxt1Dds(0xF800), {255, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        WriteBytes(folder.Path(c.file), c.bytes);
        ASSERT_TRUE(Open(FlatGrid(3, 100.0f, 0), folder.Path(c.file)));
        LookDown(100.0f, 150.0f, 100.0f);
        // Without lights the texture is drawn unshaded, so the pixel can be compared with the
        // file's own colour.
        app->Viewer().lightsOn = false;
        Frames(2);
        ExpectNear(Pixel(200, 150), c.colour);
        app.reset();
    }
}

TEST_F(RenderedFrame, MissingOrUndecodableTextureEndsWithElevenAfterTheWindow) {
    // Eight bytes that begin like a PNG and then stop, so the file exists but cannot be decoded.
    WriteBytes(folder.Path("broken.png"), {0x89, 'P', 'N', 'G', 0, 0, 0, 0});
    // A pipe used to block the viewer for ever, /dev/zero to be read until
    // memory ran out; SDL_image crashed on a TGA whose header claims
    // 46341 x 46341 pixels.
    const std::string pipe = kestrel::testing::PutNotAFile(folder.Path("pipe.bmp"), kestrel::testing::NotAFile::kPipe);
    const std::string device =
        kestrel::testing::PutNotAFile(folder.Path("device.bmp"), kestrel::testing::NotAFile::kDevice);
    // An empty path means that the pipe or the device could not be made. Going on would only test
    // a missing file again.
    ASSERT_FALSE(pipe.empty());
    ASSERT_FALSE(device.empty());
    std::vector<uint8_t> huge = ColourMappedTga(1, 2, 3);
    // Width and height are two bytes each, low byte first: 46341 is written as 05, B5. It is the
    // smallest side whose square, 2147488281, exceeds the largest signed 32-bit value.
    for (size_t at : {12, 14}) {
        huge[at] = 46341 & 0xFF;
        huge[at + 1] = 46341 >> 8;
    }
    WriteBytes(folder.Path("huge.tga"), huge);
    for (const std::string& path :
         {folder.Path("absent.bmp"), folder.Path("broken.png"), pipe, folder.Path("huge.tga"), device}) {
        SCOPED_TRACE(path);
        // Open must fail here, yet app stays set, so the exit code and the closed window can still
        // be checked.
        EXPECT_FALSE(Open(FlatGrid(3, 100.0f, 0), path));
        EXPECT_EQ(app->ExitCode(), kExitBadTextureFile);
        EXPECT_FALSE(app->WindowOpen());
        app.reset();
    }
}

}  // namespace
}  // namespace kestrel::vistaro
