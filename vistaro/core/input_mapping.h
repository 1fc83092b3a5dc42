// The per-frame input mapping: keyboard and mouse state in, camera motion,
// speed factors, step sizes and sun angle out.  The platform layer only fills
// FrameInput; everything it implies happens here.
#pragma once

#include <array>
#include <cstdint>

#include "vistaro/core/terrain_camera.h"
#include "vistaro/core/terrain_mesh.h"
#include "vistaro/core/viewer_state.h"

namespace kestrel::vistaro {

// Keyboard scan codes as the 256-byte keyboard state indexes them.
namespace keys {
inline constexpr uint8_t kLeftControl = 0x1D;
inline constexpr uint8_t kW = 0x11;
inline constexpr uint8_t kA = 0x1E;
inline constexpr uint8_t kS = 0x1F;
inline constexpr uint8_t kD = 0x20;
inline constexpr uint8_t kLeftShift = 0x2A;
inline constexpr uint8_t kNumpad7 = 0x47;
inline constexpr uint8_t kNumpad8 = 0x48;
inline constexpr uint8_t kNumpad9 = 0x49;
inline constexpr uint8_t kNumpad4 = 0x4B;
inline constexpr uint8_t kNumpad5 = 0x4C;
inline constexpr uint8_t kNumpad6 = 0x4D;
inline constexpr uint8_t kNumpad2 = 0x50;
inline constexpr uint8_t kHome = 0xC7;
inline constexpr uint8_t kUp = 0xC8;
inline constexpr uint8_t kLeft = 0xCB;
inline constexpr uint8_t kRight = 0xCD;
inline constexpr uint8_t kEnd = 0xCF;
inline constexpr uint8_t kDown = 0xD0;
inline constexpr uint8_t kInsert = 0xD2;
inline constexpr uint8_t kDelete = 0xD3;
}  // namespace keys

inline constexpr uint8_t kKeyHeld = 0x80;

struct KeyboardState {
    bool readable = false;  // false: device missing, lost or not acquired
    std::array<uint8_t, 256> keys{};

    bool IsHeld(uint8_t code) const { return readable && keys[code] == kKeyHeld; }
    void Press(uint8_t code) {
        readable = true;
        keys[code] = kKeyHeld;
    }
};

enum MouseButton : int { kMouseLeft = 0, kMouseRight = 1, kMouseMiddle = 2 };

struct MouseState {
    bool readable = false;
    int32_t dx = 0;  // relative motion since the last poll
    int32_t dy = 0;
    int32_t dz = 0;  // wheel
    std::array<uint8_t, 4> buttons{};

    bool IsHeld(int button) const { return readable && buttons[static_cast<size_t>(button)] != 0; }
};

struct FrameInput {
    KeyboardState keyboard;
    MouseState mouse;
    float frameRate = 0.0f;  // frames per second over the last full second; 0 before
    bool fullscreen = false;
};

// Feet per second and radians per second at full frame rate, before the
// afterburner and brake factors.
inline constexpr float kMoveSpeed = 5000.0f;
inline constexpr float kTurnSpeed = 0.8f;
inline constexpr float kAfterburnerFactor = 10.0f;
inline constexpr float kBrakeFactor = 0.1f;
// Below this frame rate each frame moves as much as at this rate.
inline constexpr float kSlowestRateScaled = 60.0f;
inline constexpr float kWalkingEyeHeight = 100.0f;

void ReadKeyboard(const KeyboardState& keyboard, float frameRate, ViewerState& viewer, CTerrainCamera& camera);
void ReadMouse(const MouseState& mouse, float frameRate, ViewerState& viewer, CTerrainCamera& camera);

// One frame's update: ground under the eye, keyboard, mouse while fullscreen,
// bounds and walking height; returns the view matrix (the world transform is
// the identity).
Matrix4 UpdateCameraForFrame(TerrainMesh& mesh, const FrameInput& input, ViewerState& viewer, CTerrainCamera& camera);

}  // namespace kestrel::vistaro
