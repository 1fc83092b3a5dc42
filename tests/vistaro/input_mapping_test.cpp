/*
 * Checks how keyboard and mouse states move and turn the camera. One frame's step is 5000 feet or
 * 0.8 radians divided by a frame rate, times the afterburner and brake factors. The keyboard pass
 * sets those factors in the shared viewer state and the mouse pass uses them, so the keyboard has
 * to be read first. The last tests run whole frames over a small terrain mesh, where ground height
 * and grid bounds also act on the position.
 */
#include "vistaro/core/input_mapping.h"

#include <gtest/gtest.h>

#include <cmath>

#include "vistaro/height_grid_fixture.h"

namespace kestrel::vistaro {
namespace {

// The bounds are wide enough that no movement in these tests reaches them, so a position shows the
// bare step. Yaw starts at 0, which makes forward +z and right +x.
CTerrainCamera OpenCamera() {
    CTerrainCamera camera({0.0f, 500.0f, 0.0f});
    camera.maxX = 1e6f;
    camera.maxZ = 1e6f;
    camera.minAltitude = 0.0f;
    return camera;
}

KeyboardState Holding(std::initializer_list<uint8_t> codes) {
    KeyboardState keyboard;
    // Without this flag the pressed keys would be ignored.
    keyboard.readable = true;
    for (uint8_t code : codes) keyboard.Press(code);
    return keyboard;
}

TEST(ReadKeyboard, ForwardDistancePerFrame) {
    struct Case {
        float frameRate;
        bool afterburner, brakes;
        float feet;
    };
    // 5000 / 60 = 83.33 and 5000 / 120 = 41.67. Rates of 30 and 0 get the same step as 60, so a
    // slow frame makes no longer jump and an unknown rate causes no division by zero. The
    // afterburner multiplies by 10 and the brakes by 0.1; held together they cancel out.
    const Case cases[] = {
        {120.0f, false, false, 41.67f},  {60.0f, false, false, 83.33f},  {30.0f, false, false, 83.33f},
        {0.0f, false, false, 83.33f},    {60.0f, true, false, 833.33f},  {60.0f, false, true, 8.333f},
        {60.0f, true, true, 83.33f},     {120.0f, true, false, 416.67f}, {30.0f, true, true, 83.33f},
    };
    for (const Case& c : cases) {
        KeyboardState keyboard = Holding({keys::kW});
        if (c.afterburner) keyboard.Press(keys::kLeftShift);
        if (c.brakes) keyboard.Press(keys::kLeftControl);
        ViewerState viewer;
        CTerrainCamera camera = OpenCamera();
        ReadKeyboard(keyboard, c.frameRate, viewer, camera);
        EXPECT_NEAR(camera.position.z, c.feet, 0.01f) << c.frameRate << " " << c.afterburner << c.brakes;
        EXPECT_EQ(camera.position.x, 0.0f);
        EXPECT_FLOAT_EQ(viewer.moveStep, camera.position.z);
        // Both steps come from the same rate and factors, so they must keep the ratio 5000 to 0.8
        // in every case.
        EXPECT_NEAR(viewer.turnStep * 5000.0f / 0.8f, viewer.moveStep, 1e-3f);
    }
}

TEST(ReadKeyboard, FactorsAndStepsStartAfreshEachFrame) {
    ViewerState viewer;
    CTerrainCamera camera = OpenCamera();
    ReadKeyboard(Holding({keys::kLeftShift, keys::kLeftControl}), 60.0f, viewer, camera);
    EXPECT_EQ(viewer.afterburnerFactor, 10.0f);
    EXPECT_FLOAT_EQ(viewer.brakeFactor, 0.1f);
    // The same viewer is passed again with no key held. Factors of 10 and 0.1 left over from the
    // first call would show here, as would a step that is multiplied up from the old one: 5000 /
    // 100 must give exactly 50.
    ReadKeyboard(Holding({}), 100.0f, viewer, camera);
    EXPECT_EQ(viewer.afterburnerFactor, 1.0f);
    EXPECT_EQ(viewer.brakeFactor, 1.0f);
    EXPECT_FLOAT_EQ(viewer.moveStep, 50.0f);
    EXPECT_FLOAT_EQ(viewer.turnStep, 0.008f);
    EXPECT_EQ(camera.position.z, 0.0f);
}

TEST(ReadKeyboard, EachKeyDoesItsOwnThingAndDuplicatesAddUp) {
    struct Case {
        uint8_t key;
        Vector3 move;   // in steps along x, y, z
        float yaw, pitch, roll;  // in turn steps, before wrapping
    };
    // Letter keys and arrow keys repeat the same four moves. Numpad 8 lowers the pitch angle and
    // numpad 2 raises it.
    const Case cases[] = {
        {keys::kNumpad6, {}, 1, 0, 0},  {keys::kNumpad4, {}, -1, 0, 0}, {keys::kNumpad8, {}, 0, -1, 0},
        {keys::kNumpad2, {}, 0, 1, 0},  {keys::kNumpad7, {}, 0, 0, 1},  {keys::kNumpad9, {}, 0, 0, -1},
        {keys::kHome, {0, 1, 0}, 0, 0, 0},  {keys::kEnd, {0, -1, 0}, 0, 0, 0},
        {keys::kA, {-1, 0, 0}, 0, 0, 0},    {keys::kD, {1, 0, 0}, 0, 0, 0},
        {keys::kW, {0, 0, 1}, 0, 0, 0},     {keys::kS, {0, 0, -1}, 0, 0, 0},
        {keys::kLeft, {-1, 0, 0}, 0, 0, 0}, {keys::kRight, {1, 0, 0}, 0, 0, 0},
        {keys::kUp, {0, 0, 1}, 0, 0, 0},    {keys::kDown, {0, 0, -1}, 0, 0, 0},
    };
    const float move = 5000.0f / 60.0f;
    const float turn = 0.8f / 60.0f;
    for (const Case& c : cases) {
        // Viewer and camera are new for each key, since a turn left over from an earlier one would
        // change the direction of later moves.
        ViewerState viewer;
        CTerrainCamera camera = OpenCamera();
        // Starting at 1000 on each axis leaves room for a step of 83.33 backward, left or down
        // without meeting the lower bounds.
        camera.position = {1000.0f, 1000.0f, 1000.0f};
        ReadKeyboard(Holding({c.key}), 60.0f, viewer, camera);
        EXPECT_NEAR(camera.position.x, 1000.0f + c.move.x * move, 1e-3f) << int(c.key);
        EXPECT_NEAR(camera.position.y, 1000.0f + c.move.y * move, 1e-3f) << int(c.key);
        EXPECT_NEAR(camera.position.z, 1000.0f + c.move.z * move, 1e-3f) << int(c.key);
        // The camera keeps its angles wrapped, so a turn below zero has to be compared with the
        // wrapped value and not with the negative one.
        EXPECT_NEAR(camera.yaw, WrapAngle(c.yaw * turn), 1e-6f) << int(c.key);
        EXPECT_NEAR(camera.pitch, WrapAngle(c.pitch * turn), 1e-6f) << int(c.key);
        EXPECT_NEAR(camera.roll, WrapAngle(c.roll * turn), 1e-6f) << int(c.key);
    }

    ViewerState viewer;
    CTerrainCamera camera = OpenCamera();
    // Two keys for the same move are applied one after the other and give two steps, about 166.67
    // feet.
    ReadKeyboard(Holding({keys::kW, keys::kUp}), 60.0f, viewer, camera);
    EXPECT_NEAR(camera.position.z, 2.0f * move, 1e-3f);
}

TEST(ReadKeyboard, OnlyAFullyHeldKeyCounts) {
    KeyboardState keyboard = Holding({});
    keyboard.keys[keys::kW] = 0x01;
    // 0xFF has the high bit set and must still not count, so a test of that bit alone would fail
    // here.
    keyboard.keys[keys::kD] = 0xFF;
    ViewerState viewer;
    CTerrainCamera camera = OpenCamera();
    ReadKeyboard(keyboard, 60.0f, viewer, camera);
    EXPECT_EQ(camera.position.z, 0.0f);
    EXPECT_EQ(camera.position.x, 0.0f);

    // A keyboard that could not be read is no key at all.
    KeyboardState unreadable = Holding({keys::kW});
    // The W key stays marked as pressed; only the flag differs, so it is the flag that has to stop
    // the move.
    unreadable.readable = false;
    ReadKeyboard(unreadable, 60.0f, viewer, camera);
    EXPECT_EQ(camera.position.z, 0.0f);
}

TEST(ReadKeyboard, LevellingKeepsTheHeading) {
    ViewerState viewer;
    CTerrainCamera camera = OpenCamera();
    camera.yaw = 1.0f;
    camera.pitch = 0.4f;
    camera.roll = 5.0f;
    ReadKeyboard(Holding({keys::kNumpad5}), 60.0f, viewer, camera);
    EXPECT_EQ(camera.pitch, 0.0f);
    EXPECT_EQ(camera.roll, 0.0f);
    EXPECT_EQ(camera.yaw, 1.0f);
}

TEST(ReadKeyboard, LightAngleMovesADegreePerFrameWithinItsLimits) {
    ViewerState viewer;
    CTerrainCamera camera = OpenCamera();
    // The angle starts at 45, so 134 frames bring it to 179. The step is one degree per call
    // whatever the rate: 300 frames per second here and 30 below give the same.
    for (int frame = 0; frame < 134; ++frame) ReadKeyboard(Holding({keys::kInsert}), 300.0f, viewer, camera);
    EXPECT_EQ(viewer.lightAngle, 179.0f);
    ReadKeyboard(Holding({keys::kInsert}), 300.0f, viewer, camera);
    EXPECT_EQ(viewer.lightAngle, 180.0f);
    for (int frame = 0; frame < 5; ++frame) ReadKeyboard(Holding({keys::kInsert}), 300.0f, viewer, camera);
    EXPECT_EQ(viewer.lightAngle, 180.0f);

    viewer.lightAngle = 2.0f;
    // Five steps down from 2 would reach -3; the angle has to stop at 0.
    for (int frame = 0; frame < 5; ++frame) ReadKeyboard(Holding({keys::kDelete}), 30.0f, viewer, camera);
    EXPECT_EQ(viewer.lightAngle, 0.0f);
}

// Builds one frame's relative motion, with dz for the wheel. A held button is stored as 0x80, and
// the button numbers index the array directly, so they must lie within it.
MouseState Mouse(int32_t dx, int32_t dy, int32_t dz, std::initializer_list<int> held = {}) {
    MouseState mouse;
    mouse.readable = true;
    mouse.dx = dx;
    mouse.dy = dy;
    mouse.dz = dz;
    for (int button : held) mouse.buttons[static_cast<size_t>(button)] = 0x80;
    return mouse;
}

TEST(ReadMouse, MotionTurnsAndWheelMovesAtHalfTheFrameRate) {
    ViewerState viewer;
    CTerrainCamera camera = OpenCamera();
    ReadMouse(Mouse(10, 20, 3), 60.0f, viewer, camera);
    // The rate of 60 is halved to 30, and each count of motion turns by a tenth of the step: 10
    // counts give 0.8 / 30 * 10 * 0.1, about 0.027 radians.
    const float turn = 0.8f / 30.0f;
    EXPECT_FLOAT_EQ(viewer.turnStep, turn);
    EXPECT_FLOAT_EQ(camera.yaw, turn * 10.0f * 0.1f);
    EXPECT_FLOAT_EQ(camera.pitch, 20.0f * turn * 0.1f);  // toward the user lowers the view
    EXPECT_EQ(camera.roll, 0.0f);
    // Only the wheel's sign counts.
    EXPECT_FLOAT_EQ(camera.position.y, 500.0f + 5000.0f / 30.0f);
    // The wheel moved by 3 before and by -120 now, yet both are one step of 166.67 feet, so the
    // camera is back at 500.
    ReadMouse(Mouse(0, 0, -120), 60.0f, viewer, camera);
    EXPECT_FLOAT_EQ(camera.position.y, 500.0f);
}

TEST(ReadMouse, RightButtonRollsAndIgnoresVerticalMotion) {
    ViewerState viewer;
    CTerrainCamera camera = OpenCamera();
    // The right button sends the sideways motion to the roll, with its sign reversed, instead of
    // to the yaw. The 40 counts of vertical motion must have no effect.
    ReadMouse(Mouse(5, 40, 0, {kMouseRight}), 120.0f, viewer, camera);
    const float turn = 0.8f / 60.0f;
    EXPECT_FLOAT_EQ(camera.roll, WrapAngle(-turn * 5.0f * 0.1f));
    EXPECT_EQ(camera.yaw, 0.0f);
    EXPECT_EQ(camera.pitch, 0.0f);
}

TEST(ReadMouse, UsesTheKeyboardsFactorsAndLevelsWithTheMiddleButton) {
    ViewerState viewer;
    CTerrainCamera camera = OpenCamera();
    // This call is here for its side effect: it leaves an afterburner factor of 10 in the viewer,
    // which makes the wheel step below 10 * 5000 / 30 feet.
    ReadKeyboard(Holding({keys::kLeftShift}), 60.0f, viewer, camera);
    // Set after the keyboard call, so that only the middle button can bring these angles back to
    // zero.
    camera.pitch = 0.3f;
    camera.roll = 0.2f;
    ReadMouse(Mouse(0, 0, 1, {kMouseMiddle}), 60.0f, viewer, camera);
    EXPECT_FLOAT_EQ(camera.position.y, 500.0f + 10.0f * 5000.0f / 30.0f);
    EXPECT_EQ(camera.pitch, 0.0f);
    EXPECT_EQ(camera.roll, 0.0f);
}

TEST(ReadMouse, NothingHappensBeforeAFrameRateIsKnownOrWhenUnreadable) {
    ViewerState viewer;
    // A marker value: if the step were worked out despite a rate of 0, it would no longer be 12.
    // Unlike the keyboard, the mouse does not fall back to the step for 60 frames per second.
    viewer.moveStep = 12.0f;
    CTerrainCamera camera = OpenCamera();
    ReadMouse(Mouse(50, 50, 1, {kMouseMiddle}), 0.0f, viewer, camera);
    EXPECT_EQ(camera.yaw, 0.0f);
    EXPECT_EQ(camera.position.y, 500.0f);
    EXPECT_EQ(viewer.moveStep, 12.0f);

    MouseState unreadable = Mouse(50, 50, 1);
    unreadable.readable = false;
    ReadMouse(unreadable, 60.0f, viewer, camera);
    EXPECT_EQ(camera.yaw, 0.0f);
    EXPECT_EQ(camera.position.y, 500.0f);
}

// Builds a 3 x 3 grid with posts 100 feet apart, 200 feet along each side. Rows run along z, so
// walking forward from z = 0 climbs to the ridge at z = 100.
TerrainMesh RidgeMesh() {
    // Flat at 0 on row 0, a ridge of 1000 ft on rows 1 and 2.
    HeightGrid grid;
    grid.gridSide = 3;
    grid.postSpacing = 100.0f;
    grid.elevations = testing::GridSamples(3, [](int, int j) { return j == 0 ? 0 : 1000; });
    TerrainMesh mesh;
    // EXPECT is used because ASSERT needs a function that returns void.
    EXPECT_EQ(BuildTerrainMesh(grid, mesh), kHeightGridOk);
    return mesh;
}

TEST(UpdateCameraForFrame, WalkingEyeFollowsTheGroundOneFrameLate) {
    TerrainMesh mesh = RidgeMesh();
    CTerrainCamera camera({0.0f, 500.0f, 0.0f});
    camera.maxX = GridExtent(mesh);
    camera.maxZ = GridExtent(mesh);
    camera.walkMode = true;
    ViewerState viewer;
    FrameInput input;
    input.frameRate = 60.0f;
    input.keyboard = Holding({keys::kW});

    // The ground is looked up before the keys move the camera. At z = 0 it is 0, so the eye goes
    // from 500 to 100 feet above it, while z has already moved on to 83.33.
    UpdateCameraForFrame(mesh, input, viewer, camera);
    EXPECT_NEAR(camera.position.z, 83.33f, 0.01f);
    EXPECT_EQ(camera.position.y, 100.0f);  // ground at the start position
    EXPECT_EQ(mesh.groundHeight, 0.0f);

    // Home would lift the camera by a step, but in walk mode the height is set from the ground: at
    // z = 83.33 the slope is at 833.33, so the eye ends at 933.33.
    input.keyboard = Holding({keys::kHome});
    UpdateCameraForFrame(mesh, input, viewer, camera);
    const float ground = 1000.0f * (83.333336f / 100.0f);
    EXPECT_NEAR(mesh.groundHeight, ground, 0.01f);
    EXPECT_NEAR(camera.position.y, ground + 100.0f, 0.01f);
}

TEST(UpdateCameraForFrame, ForcedMoveAppliesBoundsAndReturnsTheView) {
    TerrainMesh mesh = RidgeMesh();
    // All three coordinates start out of range: x below 0, z beyond the extent of 200, and y under
    // the ridge. No key is held, so the corrections cannot depend on a movement.
    CTerrainCamera camera({-40.0f, 50.0f, 900.0f});
    camera.maxX = GridExtent(mesh);
    camera.maxZ = GridExtent(mesh);
    ViewerState viewer;
    FrameInput input;
    input.frameRate = 60.0f;
    const Matrix4 view = UpdateCameraForFrame(mesh, input, viewer, camera);
    EXPECT_EQ(camera.position.x, 0.0f);
    EXPECT_EQ(camera.position.z, 200.0f);
    // The ridge is 1000 feet high and the camera must stay 100 above it.
    EXPECT_EQ(camera.minAltitude, 1100.0f);  // ground under the start position, clamped to the grid
    EXPECT_EQ(camera.position.y, 1100.0f);
    // Without any rotation the last row of the view matrix is just the negated position, which
    // shows that the view was built after the bounds were applied.
    EXPECT_EQ(view.m[3][1], -1100.0f);
    EXPECT_EQ(view.m[3][2], -200.0f);
}

TEST(UpdateCameraForFrame, MouseCountsOnlyWhileFullscreen) {
    TerrainMesh mesh = RidgeMesh();
    ViewerState viewer;
    FrameInput input;
    input.frameRate = 60.0f;
    input.keyboard.readable = true;
    input.mouse = Mouse(30, 0, 0);

    CTerrainCamera windowed({100.0f, 2000.0f, 100.0f});
    windowed.maxX = windowed.maxZ = GridExtent(mesh);
    UpdateCameraForFrame(mesh, input, viewer, windowed);
    EXPECT_EQ(windowed.yaw, 0.0f);

    input.fullscreen = true;
    // A copy of the camera that did not turn, so both runs start from the same pose and the
    // fullscreen flag alone makes the difference.
    CTerrainCamera fullscreen = windowed;
    UpdateCameraForFrame(mesh, input, viewer, fullscreen);
    EXPECT_FLOAT_EQ(fullscreen.yaw, 0.8f / 30.0f * 30.0f * 0.1f);
    // The look vector must already match the new yaw of 0.08 when the call returns.
    EXPECT_FLOAT_EQ(fullscreen.look.x, std::sin(fullscreen.yaw));
}

}  // namespace
}  // namespace kestrel::vistaro
