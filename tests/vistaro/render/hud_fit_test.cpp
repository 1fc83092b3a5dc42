// The HUD of the real viewer in its default 400 x 300 window on SDL's
// offscreen driver: the help block stays inside the picture, and the
// optional bands darken what is behind the text.

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <utility>

#include "render/render_fixtures.h"
#include "vistaro/app/my_d3d_application.h"

namespace kestrel::vistaro {
namespace {

class HudFit : public ::testing::Test {
protected:
    void SetUp() override {
        UseHeadlessVideo();
        WriteSolidBmp(folder.Path("texture.bmp"), 8, 8, 200, 100, 50);
        ASSERT_EQ(BuildTerrainMesh(FlatGrid(3, 100.0f, 0), mesh), 0);
        app = std::make_unique<CMyD3DApplication>(mesh, folder.Path("texture.bmp"));
        app->SetInitialClientSize(400, 300);
        ASSERT_GE(app->Create(), 0);
        app->Camera().yaw = 0.0f;
    }

    void Frames(int count) { ASSERT_EQ(app->RunFrames(count), 0); }

    ScratchFolder folder;
    TerrainMesh mesh;
    std::unique_ptr<CMyD3DApplication> app;
};

const uint8_t* PixelAt(const BgraImage& image, int x, int y) {
    return image.pixels.data() + (static_cast<size_t>(y) * image.width + x) * 4;
}

// The first row under the hint's descenders.
constexpr int kBelowHint = 16;

// Yellow or red ink over a black sky, in the rectangle from (left, top) on.
struct InkCount {
    int yellow = 0;
    int red = 0;
};
InkCount CountInk(const BgraImage& image, int left, int top) {
    InkCount count;
    for (int y = top; y < image.height; ++y) {
        for (int x = left; x < image.width; ++x) {
            const uint8_t* p = PixelAt(image, x, y);  // B, G, R, A
            if (p[2] > 100 && p[1] > 100 && p[0] < 60) ++count.yellow;
            if (p[2] > 100 && p[1] < 60 && p[0] < 60) ++count.red;
        }
    }
    return count;
}

TEST_F(HudFit, HelpStaysInsideTheDefaultWindowWithAndWithoutStatistics) {
    for (const bool stats : {false, true}) {
        SCOPED_TRACE(stats ? "statistics on" : "statistics off");
        // Black sky and nothing else in view.
        app->Camera().position = {100.0f, 500.0f, 100.0f};
        app->Viewer().lightAngle = 0.0f;
        app->Viewer().showStats = false;
        app->Viewer().showHelp = false;
        if (stats) TapKey(SDL_SCANCODE_C, SDLK_c);
        TapKey(SDL_SCANCODE_F1, SDLK_F1);
        Frames(2);
        ASSERT_TRUE(app->Viewer().showHelp);
        const BgraImage image = app->ReadBackBuffer();
        ASSERT_EQ(image.width, 400);
        ASSERT_EQ(image.height, 300);
        const InkCount help = CountInk(image, 0, kBelowHint);
        EXPECT_GT(help.yellow, 1000);
        EXPECT_EQ(help.red, 0);  // no room for the statistics beside the help
        EXPECT_EQ(CountInk(image, image.width - 2, 0).yellow, 0);
        EXPECT_EQ(CountInk(image, 0, image.height - 2).yellow, 0);

        TapKey(SDL_SCANCODE_F1, SDLK_F1);
        Frames(2);
        const InkCount closed = CountInk(app->ReadBackBuffer(), 0, kBelowHint);
        EXPECT_EQ(closed.yellow, 0);
        EXPECT_EQ(closed.red > 0, stats);  // the statistics are back
    }
}

TEST_F(HudFit, BandsDarkenTheTerrainAroundTheHintOnly) {
    // White terrain filling the picture.
    app->Camera().position = {100.0f, 150.0f, 100.0f};
    app->Camera().pitch = kPi / 2.0f;
    app->Viewer().lightsOn = false;
    app->Viewer().texturesOn = false;
    for (const bool bands : {false, true}) {
        SCOPED_TRACE(bands ? "bands" : "no bands");
        app->SetHudBands(bands);
        Frames(2);
        const BgraImage image = app->ReadBackBuffer();
        // Left of the hint's first glyph, and the band's last row.
        for (const auto& [x, y] : {std::pair{0, 1}, std::pair{1, 7}, std::pair{40, 13}}) {
            const uint8_t* p = PixelAt(image, x, y);
            for (int channel = 0; channel < 3; ++channel) {
                if (bands) {
                    EXPECT_LT(p[channel], 110) << x << "," << y;
                } else {
                    EXPECT_GT(p[channel], 250) << x << "," << y;
                }
            }
        }
        // Beyond the hint's band and under it, the terrain as it is.
        for (const auto& [x, y] : {std::pair{300, 7}, std::pair{40, 20}}) {
            const uint8_t* p = PixelAt(image, x, y);
            EXPECT_GT(p[0], 250) << x << "," << y;
        }
    }
}

}  // namespace
}  // namespace kestrel::vistaro
