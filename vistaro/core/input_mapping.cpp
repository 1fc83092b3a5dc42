/*
 * Applies one frame of keyboard and mouse state to the viewer and the camera. UpdateCameraForFrame
 * sets the altitude floor, runs ReadKeyboard, then ReadMouse in fullscreen, and builds the view
 * matrix last. ReadMouse relies on the afterburner and brake factors that ReadKeyboard has just
 * set, so their order matters. Moves follow the axes of the previous view matrix, so a turn steers
 * movement from the next frame on.
 */
#include "vistaro/core/input_mapping.h"

namespace kestrel::vistaro {

namespace {

// Speed divided by rate gives the step for one frame: at 60 frames per second a plain move is 5000
// / 60, about 83 ft. With both modifiers held, 10 x 0.1 cancels out. The rate must be above zero.
void SetSteps(ViewerState& viewer, float rate) {
    viewer.moveStep = viewer.afterburnerFactor * kMoveSpeed * viewer.brakeFactor / rate;
    viewer.turnStep = viewer.afterburnerFactor * kTurnSpeed * viewer.brakeFactor / rate;
}

}  // namespace

void ReadKeyboard(const KeyboardState& keyboard, float frameRate, ViewerState& viewer, CTerrainCamera& camera) {
    // Set afresh each frame, so releasing a modifier, or losing the keyboard, ends its effect.
    viewer.afterburnerFactor = 1.0f;
    viewer.brakeFactor = 1.0f;
    viewer.moveStep = 0.0f;
    viewer.turnStep = 0.0f;

    if (keyboard.IsHeld(keys::kLeftShift)) viewer.afterburnerFactor = kAfterburnerFactor;
    if (keyboard.IsHeld(keys::kLeftControl)) viewer.brakeFactor = kBrakeFactor;

    // One degree per frame, whatever the frame rate.
    if (keyboard.IsHeld(keys::kInsert)) {
        viewer.lightAngle += 1.0f;
        if (viewer.lightAngle > 180.0f) viewer.lightAngle = 180.0f;
    }
    if (keyboard.IsHeld(keys::kDelete)) {
        viewer.lightAngle -= 1.0f;
        if (viewer.lightAngle < 0.0f) viewer.lightAngle = 0.0f;
    }

    // At 30 frames per second the camera moves at half speed instead of in larger jumps. The floor
    // also covers the rate of 0 before the first measurement, which would divide by zero.
    const float rate = frameRate < kSlowestRateScaled ? kSlowestRateScaled : frameRate;
    SetSteps(viewer, rate);
    const float move = viewer.moveStep;
    const float turn = viewer.turnStep;

    if (keyboard.IsHeld(keys::kNumpad6)) camera.AddYaw(turn);
    if (keyboard.IsHeld(keys::kNumpad8)) camera.AddPitch(-turn);
    if (keyboard.IsHeld(keys::kNumpad2)) camera.AddPitch(turn);
    if (keyboard.IsHeld(keys::kNumpad7)) camera.AddRoll(turn);
    if (keyboard.IsHeld(keys::kNumpad9)) camera.AddRoll(-turn);
    if (keyboard.IsHeld(keys::kNumpad4)) camera.AddYaw(-turn);
    if (keyboard.IsHeld(keys::kHome)) camera.MoveUp(move);
    if (keyboard.IsHeld(keys::kEnd)) camera.MoveUp(-move);
    if (keyboard.IsHeld(keys::kA)) camera.MoveRight(-move);
    if (keyboard.IsHeld(keys::kD)) camera.MoveRight(move);
    if (keyboard.IsHeld(keys::kW)) camera.MoveForward(move);
    if (keyboard.IsHeld(keys::kS)) camera.MoveForward(-move);
    if (keyboard.IsHeld(keys::kRight)) camera.MoveRight(move);
    if (keyboard.IsHeld(keys::kLeft)) camera.MoveRight(-move);
    if (keyboard.IsHeld(keys::kUp)) camera.MoveForward(move);
    if (keyboard.IsHeld(keys::kDown)) camera.MoveForward(-move);
    // Comes last so that it also cancels pitch and roll added by keys in this frame.
    if (keyboard.IsHeld(keys::kNumpad5)) camera.ResetPitchRoll();
}

void ReadMouse(const MouseState& mouse, float frameRate, ViewerState& viewer, CTerrainCamera& camera) {
    // Half the rate doubles the steps. At 60, ten counts of motion turn by 0.8 / 30 x 10 x 0.1,
    // about 0.027 radians.
    const float rate = frameRate * 0.5f;
    // No frame rate measured yet: the steps would be infinite.
    if (!(rate > 0.0f)) return;
    SetSteps(viewer, rate);
    if (!mouse.readable) return;
    const float move = viewer.moveStep;
    const float turn = viewer.turnStep;
    const bool rightHeld = mouse.IsHeld(kMouseRight);

    if (mouse.dx != 0) {
        const float dx = static_cast<float>(mouse.dx);
        if (rightHeld) {
            camera.AddRoll(-turn * dx * 0.1f);
        } else {
            camera.AddYaw(turn * dx * 0.1f);
        }
    }
    if (mouse.dy != 0 && !rightHeld) {
        camera.AddPitch(static_cast<float>(mouse.dy) * turn * 0.1f);
    }
    // Only the wheel's direction counts; its size does not lengthen the step.
    if (mouse.dz > 0) camera.MoveUp(move);
    if (mouse.dz < 0) camera.MoveUp(-move);
    if (mouse.IsHeld(kMouseMiddle)) camera.ResetPitchRoll();
}

Matrix4 UpdateCameraForFrame(TerrainMesh& mesh, const FrameInput& input, ViewerState& viewer, CTerrainCamera& camera) {
    // The ground is taken before this frame's move, so a walking eye follows
    // the terrain one frame late.
    camera.minAltitude = GroundHeightAt(mesh, camera.position.x, camera.position.z) + kWalkingEyeHeight;
    ReadKeyboard(input.keyboard, input.frameRate, viewer, camera);
    if (input.fullscreen) ReadMouse(input.mouse, input.frameRate, viewer, camera);
    // A move of no length still applies the bounds and the altitude floor, so a walking eye
    // follows the ground even when no movement key is held.
    camera.MoveForward(0.0f);
    return camera.BuildViewMatrix();
}

}  // namespace kestrel::vistaro
