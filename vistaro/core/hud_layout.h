// The text drawn over every frame: the hint line, the statistics block, the
// help block and the walking mark, each line with its text, colour, font and
// top-left pixel position.  The renderer only draws what this returns.
//
// The help block keeps its place and size wherever it fits the back buffer.
// Where it does not (the default 400 x 300 window among others), it is set
// in the compact font under the statistics; when it does not fit there
// either, it takes the statistics' place until the help is closed, since
// the help is what the user has just asked for and F1 brings the
// statistics back.
#pragma once

#include <cstdint>
#include <span>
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
// The compact font's size and line pitch.  At 8 points the hinted face is
// still 424 pixels wide for the widest help line, too wide for the default
// window; 7 points make 355, and a line skip of 11 at 96 dots per inch.
inline constexpr int kHudCompactFontPoints = 7;
inline constexpr int kHudCompactLinePitch = 11;
inline constexpr int kHudRightMargin = 2;

// The optional dark band behind each line: translucent black, reaching this
// far beyond the text on either side and one line pitch high.
inline constexpr uint32_t kHudBandColour = 0xA0000000;
inline constexpr int kHudBandOverhang = 2;

inline constexpr char kHudHint[] = "Press F1 to toggle Help";
inline constexpr char kHudWalking[] = "Walking";

enum class HudFont { Normal, Compact };

int HudLinePitch(HudFont font);

struct HudLine {
    std::string text;
    uint32_t colour = 0;  // ARGB
    int x = 0;
    int y = 0;
    HudFont font = HudFont::Normal;
};

// The frame's values the overlay shows beside the toggles and the camera,
// which are read once per frame after the move.
struct HudFrame {
    float frameRate = 0.0f;
    float groundHeight = 0.0f;  // ground under the eye at the start of the frame
    float postSpacing = 0.0f;
    int backBufferWidth = 0;
    int backBufferHeight = 0;
    int walkingTextWidth = 0;  // pixel width of "Walking" in the HUD font
    int helpWidth = 0;         // pixel width of the widest help line in the HUD font
    int compactHelpWidth = 0;  // the same in the compact font
};

// The help block's texts, for measuring them.
std::span<const char* const> HudHelpLines();

// Camera angles (radians, 0..2 pi) in degrees as the HUD shows them.
float RadiansToDegrees(float radians);
float YawForDisplay(float degrees);    // 0 shows as 360
float PitchForDisplay(float degrees);  // raised positive, lowered negative
float RollForDisplay(float degrees);   // size of the bank, 0..180

// The lines in drawing order.
std::vector<HudLine> BuildHudLines(const ViewerState& viewer, const CTerrainCamera& camera, const HudFrame& frame);

}  // namespace kestrel::vistaro
