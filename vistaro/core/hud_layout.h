// The text drawn over every frame: the hint line, the statistics block, the
// help block and the walking mark, each line with its text, colour and
// top-left pixel position.  The renderer only draws what this returns.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vistaro/core/terrain_camera.h"
#include "vistaro/core/viewer_state.h"

namespace kestrel::vistaro {

inline constexpr uint32_t kHudYellow = 0xFFFFFF00;
inline constexpr uint32_t kHudGreen = 0xFF00FF00;
inline constexpr uint32_t kHudRed = 0xFFFF0000;
inline constexpr uint32_t kHudBlue = 0xFF0000FF;

inline constexpr int kHudLeftMargin = 2;
inline constexpr int kHudLinePitch = 14;
inline constexpr int kHudRightMargin = 2;

inline constexpr char kHudHint[] = "Press F1 to toggle Help";
inline constexpr char kHudWalking[] = "Walking";

struct HudLine {
    std::string text;
    uint32_t colour = 0;  // ARGB
    int x = 0;
    int y = 0;
};

// The frame's values the overlay shows beside the toggles and the camera,
// which are read once per frame after the move.
struct HudFrame {
    float frameRate = 0.0f;
    float groundHeight = 0.0f;  // ground under the eye at the start of the frame
    float postSpacing = 0.0f;
    int backBufferWidth = 0;
    int walkingTextWidth = 0;  // pixel width of "Walking" in the HUD font
};

// Camera angles (radians, 0..2 pi) in degrees as the HUD shows them.
float RadiansToDegrees(float radians);
float YawForDisplay(float degrees);    // 0 shows as 360
float PitchForDisplay(float degrees);  // raised positive, lowered negative
float RollForDisplay(float degrees);   // size of the bank, 0..180

// The lines in drawing order.
std::vector<HudLine> BuildHudLines(const ViewerState& viewer, const CTerrainCamera& camera, const HudFrame& frame);

}  // namespace kestrel::vistaro
