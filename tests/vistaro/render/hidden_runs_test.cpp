// Leaving out the runs of terrain triangles that lie outside the view must
// not change a single pixel of the frame.

#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <cstdlib>
#include <memory>

#include "render/render_fixtures.h"
#include "vistaro/app/my_d3d_application.h"
#include "vistaro/device/gl_device.h"

namespace kestrel::vistaro {
namespace {

// 64 x 64 posts of hills and valleys, so that slopes, edges and the horizon
// all cross the picture.
HeightGrid HillyGrid() {
    HeightGrid grid;
    grid.gridSide = 64;
    grid.postSpacing = 200.0f;
    for (int j = 0; j < 64; ++j)
        for (int i = 0; i < 64; ++i)
            grid.elevations.push_back(
                static_cast<int16_t>(600.0 + 500.0 * std::sin(i * 0.23) * std::cos(j * 0.17) + 7.0 * ((i * j) % 5)));
    return grid;
}

// Each view is drawn twice by the same application, once with the hidden runs skipped and once
// with everything drawn, and the two read-backs are compared byte by byte.
TEST(HiddenRuns, FramesAreTheSameWithAndWithoutThem) {
    UseHeadlessVideo();
    ScratchFolder folder;
    // A texture with detail, so a shifted or missing triangle shows.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 64, 64, 32, SDL_PIXELFORMAT_ABGR8888);
    ASSERT_NE(surface, nullptr);
    auto* pixels = static_cast<uint8_t*>(surface->pixels);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            // Rows are stepped by the surface's pitch, since SDL may make a row longer than its 64
            // x 4 bytes of pixels.
            uint8_t* p = pixels + y * surface->pitch + x * 4;
            p[0] = static_cast<uint8_t>(x * 4);
            p[1] = static_cast<uint8_t>(y * 4);
            p[2] = static_cast<uint8_t>(((x / 4 + y / 4) % 2) * 255);
            p[3] = 255;
        }
    ASSERT_EQ(SDL_SaveBMP(surface, folder.Path("texture.bmp").c_str()), 0);
    SDL_FreeSurface(surface);

    TerrainMesh mesh;
    ASSERT_EQ(BuildTerrainMesh(HillyGrid(), mesh), 0);
    CMyD3DApplication app(mesh, folder.Path("texture.bmp"));
    ASSERT_GE(app.Create(), 0);
    auto* device = dynamic_cast<GlDevice*>(app.Device());
    ASSERT_NE(device, nullptr);

    // 64 posts enclose 63 gaps of 200 units, so the grid ends at 12600 and its middle is 6300.
    const float middle = 63 * 200.0f / 2.0f;
    struct View {
        const char* name;
        Vector3 eye;
        float yaw, pitch;
        bool wireframe;
    };
    const View views[] = {
        {"start view from the corner", {0, 1500, 0}, 0.7853982f, 0.0f, false},
        {"middle, low, looking north", {middle, 1300, middle}, 0.0f, 0.15f, false},
        {"middle, looking west and down", {middle, 2500, middle}, 4.712389f, 0.6f, false},
        {"along the east edge", {63 * 200.0f, 1400, 3000}, 0.0f, 0.1f, false},
        {"middle in wireframe", {middle, 1300, middle}, 2.5f, 0.2f, true},
    };
    for (const View& view : views) {
        SCOPED_TRACE(view.name);
        app.Viewer().wireframe = view.wireframe;
        app.Camera().position = view.eye;
        app.Camera().yaw = view.yaw;
        app.Camera().pitch = view.pitch;
        device->SetSkipHiddenRuns(true);
        // Two frames, because the fill mode is set after the terrain's draw and holds from the
        // next frame on. With one frame, the wireframe view would still be compared in the fill
        // mode of the view before it.
        ASSERT_EQ(app.RunFrames(2), 0);
        const BgraImage skipping = app.ReadBackBuffer();
        device->SetSkipHiddenRuns(false);
        // One frame is enough here: only the skipping changed, and the render states already match
        // the view.
        ASSERT_EQ(app.RunFrames(1), 0);
        const BgraImage whole = app.ReadBackBuffer();
        // Fatal, because the loop below indexes both images by the size of one.
        ASSERT_EQ(skipping.pixels.size(), whole.pixels.size());
        size_t differing = 0;
        for (size_t k = 0; k < whole.pixels.size(); ++k) differing += skipping.pixels[k] != whole.pixels[k];
        EXPECT_EQ(differing, 0u);
    }
}

}  // namespace
}  // namespace kestrel::vistaro
