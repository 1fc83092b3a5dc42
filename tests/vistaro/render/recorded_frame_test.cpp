// The viewer's callbacks on the recording device: which device calls a frame
// makes, in which order and with which values, without a window or a GPU.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "render/render_fixtures.h"
#include "vistaro/app/my_d3d_application.h"
#include "vistaro/core/hud_layout.h"
#include "vistaro/device/recording_device.h"

namespace kestrel::vistaro {
namespace {

// Drives the application's callbacks by hand on a recording device, with no window and no message
// loop. After SetUp the application is ready for OnUpdate and OnDraw, and the log is empty.
class RecordedFrame : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(BuildTerrainMesh(FlatGrid(3, 100.0f, 0), mesh), 0);
        auto font = std::make_unique<RecordingTextRenderer>();
        // The application takes ownership of the renderer below, so the plain pointer is taken
        // before the move. It stays valid only as long as app holds that renderer.
        text = font.get();
        WriteSolidBmp(folder.Path("texture.bmp"), 4, 4, 10, 20, 30);
        app = std::make_unique<CMyD3DApplication>(mesh, folder.Path("texture.bmp"), std::move(font));
        app->UseDevice(device, 400, 300);
        app->OnInitScene();
        // Creation loads the texture and reset makes the buffers, the order in which a real device
        // start would call them.
        ASSERT_EQ(app->OnDeviceCreated(), 0);
        ASSERT_EQ(device.texturesAlive, 1);
        ASSERT_EQ(app->OnDeviceReset(), 0);
        // Drops the calls of the start-up, so that index 0 of the log is the first call the test
        // itself causes.
        device.ClearLog();
    }

    // Index of the call, failing the test when it is missing.
    int At(const std::string& call, int from = 0) {
        const int index = device.Find(call, from);
        // A missing call is reported but does not stop the test: -1 is returned, and order checks
        // that use it may fail as well.
        EXPECT_GE(index, 0) << "no " << call;
        return index;
    }

    // Members are destroyed in reverse order, so app goes first, while the mesh and the device it
    // works on still exist.
    ScratchFolder folder;
    TerrainMesh mesh;
    RecordingDevice device;
    RecordingTextRenderer* text = nullptr;
    std::unique_ptr<CMyD3DApplication> app;
};

// A second application goes straight to OnDeviceReset without OnDeviceCreated, so the log starts
// with the two buffers and no texture call comes before them.
TEST_F(RecordedFrame, ResetPutsTheMeshOnTheDeviceWithTheProjection) {
    RecordingDevice fresh;
    CMyD3DApplication other(mesh, "unused.bmp", std::make_unique<RecordingTextRenderer>());
    other.UseDevice(fresh, 400, 300);
    other.OnInitScene();
    ASSERT_EQ(other.OnDeviceReset(), 0);
    EXPECT_EQ(fresh.Log()[0], "CreateVertexBuffer(324,0,00000152,0)");  // 36 x 3 x 3, default pool
    // The 3 x 3 posts enclose 4 cells of two triangles each: 24 indices of 2 bytes make the 48.
    EXPECT_EQ(fresh.Log()[1], "CreateIndexBuffer(48,8,101,1)");         // 12 x 2 x 2, write-only, 16-bit, managed
    EXPECT_EQ(fresh.buffersAlive, 2);
    const Matrix4 projection = fresh.transforms.at(TransformState::Projection);
    // Field of view pi/4 over a 4:3 back buffer, far plane 3 x 6000.
    EXPECT_NEAR(projection.m[1][1], 1.0f / std::tan(kPi / 8.0f), 1e-5);
    // The horizontal scale is the vertical one times height over width, 300 / 400 = 0.75.
    EXPECT_NEAR(projection.m[0][0], projection.m[1][1] * 0.75f, 1e-5);
    // This entry is far / (far - near), so 18000 / 17999 also fixes the near plane at 1.
    EXPECT_NEAR(projection.m[2][2], 18000.0f / 17999.0f, 1e-6);
    EXPECT_EQ(other.OnDeviceLost(), 0);
    EXPECT_EQ(fresh.buffersAlive, 0);
}

// The device's own error code must come out of OnDeviceReset unchanged, not replaced by a general
// failure.
TEST_F(RecordedFrame, FailedBufferCreationIsPassedBack) {
    RecordingDevice failing;
    failing.failBufferCreation = true;
    CMyD3DApplication other(mesh, "unused.bmp", std::make_unique<RecordingTextRenderer>());
    other.UseDevice(failing, 400, 300);
    other.OnInitScene();
    EXPECT_EQ(other.OnDeviceReset(), kDeviceOutOfVideoMemory);
}

TEST_F(RecordedFrame, DrawsSkyTerrainStatesSunAndTextInOrder) {
    ASSERT_EQ(app->OnUpdate(), 0);
    ASSERT_EQ(app->OnDraw(), 0);
    const auto& log = device.Log();
    // OnUpdate: view, then the identity world.
    EXPECT_EQ(log[0].rfind("SetTransform(View", 0), 0u);
    EXPECT_EQ(log[1], "SetTransform(World,0,0,0)");

    // Half of the noon sky (133, 155, 255), as 45 is half of 90 degrees, with the fractions
    // dropped: 66, 77, 127 are 42, 4D, 7F in hex.
    const int clearTarget = At("Clear(1,FF424D7F,1,0)");  // 45 degrees: (66, 77, 127)
    const int clearDepth = At("Clear(2,");
    const int begin = At("BeginScene()");
    const int modulate = At("SetTextureStageState(0,ColorOp,4)");
    const int clampU = At("SetSamplerState(0,AddressU,3)");
    const int bind = At("SetTexture(0,");
    const int light = At("SetLight(0)");
    const int enable = At("LightEnable(0,1)");
    const int terrainMaterial = At("SetMaterial(emissive=0,0,0)");
    const int fvf = At("SetFVF(00000152)");
    const int stream = At("SetStreamSource(0,buffer,0,36)");
    // 9 vertices and 8 triangles are the whole 3 x 3 grid in one call.
    const int draw = At("DrawIndexedPrimitive(4,0,0,9,0,8)");
    // Searched from the terrain's draw on, so that an unbinding before it cannot be taken for this
    // one.
    const int unbindStream = At("SetStreamSource(0,none", draw);
    const int fill = At("SetRenderState(FillMode,3)");
    const int cull = At("SetRenderState(CullMode,3)");
    const int lighting = At("SetRenderState(Lighting,1)");
    const int unbind = At("SetTexture(0,none)", fill);
    const int sunMaterial = At("SetMaterial(emissive=1,1,0)");
    // Starting one past the terrain's draw keeps the search from finding that same call again.
    const int sunDraw = At("DrawIndexedPrimitive(", draw + 1);
    const int end = At("EndScene()");
    EXPECT_LT(clearTarget, clearDepth);
    EXPECT_LT(clearDepth, begin);
    EXPECT_LT(begin, modulate);
    EXPECT_LT(modulate, clampU);
    EXPECT_LT(clampU, bind);
    EXPECT_LT(bind, light);
    EXPECT_LT(light, enable);
    EXPECT_LT(enable, terrainMaterial);
    EXPECT_LT(terrainMaterial, fvf);
    EXPECT_LT(fvf, stream);
    EXPECT_LT(stream, draw);
    EXPECT_LT(draw, unbindStream);
    // The states follow the terrain's draw: they hold from the next frame on.
    EXPECT_LT(unbindStream, fill);
    EXPECT_LT(fill, cull);
    EXPECT_LT(cull, lighting);
    EXPECT_LT(lighting, unbind);
    EXPECT_LT(unbind, sunMaterial);
    EXPECT_LT(sunMaterial, sunDraw);
    EXPECT_LT(sunDraw, end);
    EXPECT_EQ(end, static_cast<int>(log.size()) - 1);

    // The sun's sphere: 100 slices, 100 stacks, released after its draw.
    EXPECT_EQ(log[sunDraw], "DrawIndexedPrimitive(4,0,0,9902,0,19800)");
    // Only the terrain's vertex and index buffers are left, so the sphere's pair must have been
    // released within the frame.
    EXPECT_EQ(device.buffersAlive, 2);
    // Light from 45 degrees, travelling down toward +x.
    EXPECT_NEAR(device.light.direction.x, std::sqrt(0.5f), 1e-6);
    EXPECT_NEAR(device.light.direction.y, -std::sqrt(0.5f), 1e-6);
    ASSERT_EQ(text->drawn.size(), 1u);
    EXPECT_EQ(text->drawn[0].text, kHudHint);
}

TEST_F(RecordedFrame, SunMarkerStandsOverTheGridCentreAtNoon) {
    app->Viewer().lightAngle = 90.0f;
    app->OnUpdate();
    app->OnDraw();
    // The device keeps the last matrix set for each transform, and the sun is drawn after the
    // terrain, so this is the marker's. The grid spans 0 to 200 on both axes, which puts its
    // centre at (100, 100).
    const Matrix4 world = device.transforms.at(TransformState::World);
    EXPECT_NEAR(world.m[3][0], 100.0f, 1e-3);
    EXPECT_NEAR(world.m[3][1], 5100.0f, 1e-3);
    EXPECT_NEAR(world.m[3][2], 100.0f, 1e-3);
}

// Keys are sent straight to SendMessage and take effect at once, so the very next update and draw
// must already make the changed calls.
TEST_F(RecordedFrame, TogglesChangeTheFrameAsKeysArrive) {
    struct Case {
        int key;
        std::string expected;  // a call of the frame after the key
        std::string absent;    // a call that frame no longer makes
    };
    const Case cases[] = {
        {'Q', "SetRenderState(FillMode,2)", "SetRenderState(FillMode,3)"},
        {'T', "SetTextureStageState(0,ColorOp,2)", "SetTextureStageState(0,ColorOp,4)"},
        {'L', "Clear(1,FF859BFF,1,0)", "SetLight("},  // full-brightness sky, no light, no sun
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        // A fresh application for each case, so toggles do not add up. Assigning app destroys the
        // one before, which must have released its texture by then, or SetUp would count two alive
        // instead of one.
        SetUp();
        app->SendMessage({MessageType::KeyDown, c.key, 0});
        app->OnUpdate();
        app->OnDraw();
        EXPECT_GE(device.Find(c.expected), 0);
        EXPECT_LT(device.Find(c.absent), 0);
    }
    // Lights off: the terrain is the only draw, lighting goes off.
    const int draw = device.Find("DrawIndexedPrimitive(");
    EXPECT_LT(device.Find("DrawIndexedPrimitive(", draw + 1), 0);
    EXPECT_GE(device.Find("SetRenderState(Lighting,0)"), 0);
}

TEST_F(RecordedFrame, AutoRepeatedKeysToggleAgain) {
    // Three key-downs with no key-up between them, as a held key sends them. Each one toggles: on,
    // off, on.
    for (int k = 0; k < 3; ++k) app->SendMessage({MessageType::KeyDown, 'F', 0});
    EXPECT_TRUE(app->Camera().walkMode);
    app->SendMessage({MessageType::KeyDown, 'F', 0});
    EXPECT_FALSE(app->Camera().walkMode);
}

// A refused BeginScene is not an error to the caller: OnDraw still returns 0, but nothing is drawn
// and EndScene, which would have no scene to close, is not called.
TEST_F(RecordedFrame, FailedBeginSceneSkipsTheFrame) {
    device.failBeginScene = true;
    EXPECT_EQ(app->OnDraw(), 0);
    EXPECT_EQ(device.Log().back(), "BeginScene()");
    EXPECT_LT(device.Find("EndScene()"), 0);
    EXPECT_TRUE(text->drawn.empty());
}

TEST_F(RecordedFrame, HudShowsStatsHelpAndWalkingMark) {
    // A back buffer the whole help fits at its own size beside the
    // statistics (the recording font is 6 pixels a glyph).
    RecordingDevice large;
    auto font = std::make_unique<RecordingTextRenderer>();
    RecordingTextRenderer& drawn = *font;
    CMyD3DApplication other(mesh, folder.Path("texture.bmp"), std::move(font));
    other.UseDevice(large, 640, 480);
    other.OnInitScene();
    ASSERT_EQ(other.OnDeviceCreated(), 0);
    ASSERT_EQ(other.OnDeviceReset(), 0);
    other.SendMessage({MessageType::KeyDown, 'C', 0});
    other.SendMessage({MessageType::KeyDown, 0x70, 0});
    other.SendMessage({MessageType::KeyDown, 'F', 0});
    other.OnUpdate();
    other.OnDraw();
    // Hint, 11 statistics, 17 help lines, the walking mark.
    ASSERT_EQ(drawn.drawn.size(), 30u);
    EXPECT_EQ(drawn.drawn[1].y, 14);
    EXPECT_EQ(drawn.drawn[11].text.rfind("X/Y (Tiles):", 0), 0u);
    EXPECT_EQ(drawn.drawn[12].y, 168);
    EXPECT_EQ(drawn.drawn[12].argb, kHudYellow);
    EXPECT_EQ(drawn.drawn[28].text, "Frame Whole Terrain \t V");
    const auto& walking = drawn.drawn.back();
    EXPECT_EQ(walking.text, "Walking");
    EXPECT_EQ(walking.x, 640 - 7 * 6 - 2);
    EXPECT_EQ(walking.y, 0);
    // No bands behind the text unless asked for.
    EXPECT_TRUE(drawn.filled.empty());
}

// Magnification and minification are chosen separately. The second case offers both kinds for
// magnification, where anisotropic must win, but only Gaussian for minification.
TEST_F(RecordedFrame, CheckDevicePrefersAnisotropicThenGaussianFiltering) {
    struct Case {
        uint32_t caps;
        uint32_t mag;
        uint32_t min;
    };
    const Case cases[] = {
        {0, kFilterNone, kFilterNone},
        {kCapsMagAnisotropic | kCapsMagGaussianQuad | kCapsMinGaussianQuad, kFilterAnisotropic, kFilterGaussianQuad},
        {kCapsMagGaussianQuad | kCapsMinAnisotropic, kFilterGaussianQuad, kFilterAnisotropic},
    };
    for (const Case& c : cases) {
        app->OnCheckDevice(DeviceCaps{c.caps});
        EXPECT_EQ(app->MagFilter(), c.mag);
        EXPECT_EQ(app->MinFilter(), c.min);
    }
}

TEST_F(RecordedFrame, CloseReleasesEverythingAndFreesTheMesh) {
    // The exit command runs the whole teardown inside this call, so the counters can be checked
    // right after it.
    ASSERT_EQ(app->SendMessage({MessageType::Command, 0, kCommandExit}), 0);
    EXPECT_EQ(device.buffersAlive, 0);
    // The application works on the caller's mesh, not on a copy, so closing empties the fixture's
    // own vectors.
    EXPECT_TRUE(mesh.vertices.empty());
    EXPECT_TRUE(mesh.indices16.empty());
    EXPECT_EQ(device.texturesAlive, 0);
    // The application object still exists after closing and keeps its renderer, so text may still
    // be read here.
    EXPECT_EQ(text->deviceObjects, 0);
}

}  // namespace
}  // namespace kestrel::vistaro
