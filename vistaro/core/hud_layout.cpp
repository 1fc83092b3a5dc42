#include "vistaro/core/hud_layout.h"

#include <cstdarg>
#include <cstdio>
#include <iterator>

namespace kestrel::vistaro {

namespace {

constexpr const char* kHelpLines[] = {
    "Move Camera (Front-Back / Left-Right) \t W,S,A,D or Arrow Keys",
    "Move Camera (Up-Down) \t HOME, END or MOUSE_WHEEL (while fullscreen)",
    "Pitch Camera \t Num8, Num2 or MOUSE_Y (while fullscreen)",
    "Yaw Camera \t Num4, Num6 or MOUSE_X (while fullscreen)",
    "Roll Camera \t Num7, Num9 or RIGHT_MOUSE + MOUSE_X (while fullscreen)",
    "AfterBurner (with movement/angle keys - mouse)  \t LSHIFT",
    "Brakes (with movement/angle keys - mouse)  \t LCONTROL",
    "Toggle Stats \t C",
    "Toggle Wireframe \t Q",
    "Toggle Textures \t T",
    "Toggle Lights/Shadows \t L",
    "Increase/Decrease Light Angle \t INS/DEL",
    "Reset Camera Pitch-Roll \t Num5 or MIDDLE_MOUSE  (while fullscreen)",
    "Toggle Walk/Fly \t F",
    "Toggle Full Screen \t ALT+ENTER or F11",
    "Exit App \t ESC, ALT+X",
    "Frame Whole Terrain \t V",
};

// Formatted lines are at most 79 characters; longer values are cut there.
__attribute__((format(printf, 1, 2))) std::string Format(const char* format, ...) {
    char buffer[80];
    va_list arguments;
    va_start(arguments, format);
    const int written = std::vsnprintf(buffer, sizeof buffer, format, arguments);
    va_end(arguments);
    // A result of 80 or more only means the text was cut, and the buffer is still terminated. Only
    // a negative result, a formatting error, leaves nothing to show.
    if (written < 0) return {};
    return buffer;
}

// Writes lines one pitch of their font apart from a top row on.
class LineWriter {
public:
    LineWriter(std::vector<HudLine>& lines, int top, HudFont font) : lines_(lines), top_(top), font_(font) {}
    void Add(std::string text, uint32_t colour) {
        lines_.push_back({std::move(text), colour, kHudLeftMargin, top_, font_});
        top_ += HudLinePitch(font_);
    }
    int Top() const { return top_; }

private:
    std::vector<HudLine>& lines_;
    int top_;
    HudFont font_;
};

void AddStatistics(LineWriter& writer, const ViewerState& viewer, const CTerrainCamera& camera,
                   const HudFrame& frame) {
    if (viewer.texturesOn) {
        writer.Add("TEXTURES ARE ON", kHudGreen);
    } else {
        writer.Add("TEXTURES ARE OFF", kHudRed);
    }
    if (viewer.lightsOn) {
        writer.Add("LIGHTS ARE ON", kHudBlue);
        writer.Add(Format("LIGHTS ANGLE:%-5.2f d", static_cast<double>(viewer.lightAngle)), kHudBlue);
    } else {
        writer.Add("LIGHTS ARE OFF", kHudRed);
    }
    const Vector3 p = camera.position;
    writer.Add(Format("FPS:%-5.2f frm/s", static_cast<double>(frame.frameRate)), kHudRed);
    writer.Add(Format("Roll:%-5.2f(d)", static_cast<double>(RollForDisplay(RadiansToDegrees(camera.roll)))), kHudRed);
    writer.Add(Format("Pitch:%-5.2f(d)", static_cast<double>(PitchForDisplay(RadiansToDegrees(camera.pitch)))),
               kHudRed);
    writer.Add(Format("Yaw:%-5.2f(d)", static_cast<double>(YawForDisplay(RadiansToDegrees(camera.yaw)))), kHudRed);
    writer.Add(Format("X:%-5.2fft Y:%-5.2fft", static_cast<double>(p.x), static_cast<double>(p.z)), kHudRed);
    writer.Add(Format("Alt:%-5.2fft", static_cast<double>(p.y)), kHudRed);
    writer.Add(Format("Elv:%-5.2fft", static_cast<double>(frame.groundHeight)), kHudRed);
    const float tileX = p.x / frame.postSpacing;
    const float tileZ = p.z / frame.postSpacing;
    writer.Add(Format("X/Y (Tiles):%-5.2f / %-5.2f", static_cast<double>(tileX), static_cast<double>(tileZ)), kHudRed);
}

struct HelpPlace {
    HudFont font = HudFont::Normal;
    bool replacesStatistics = false;
};

// Where the help block goes when it would start at top (the row under the
// statistics, or line 1 without them).
HelpPlace PlaceHelp(const HudFrame& frame, int top) {
    const int count = static_cast<int>(std::size(kHelpLines));
    const auto bottom = [count](int from, HudFont font) { return from + count * HudLinePitch(font); };
    if (kHudLeftMargin + frame.helpWidth <= frame.backBufferWidth &&
        bottom(top, HudFont::Normal) <= frame.backBufferHeight)
        return {HudFont::Normal, false};
    // The compact block's width does not depend on where it starts, so only
    // its height decides whether the statistics make room.
    return {HudFont::Compact, bottom(top, HudFont::Compact) > frame.backBufferHeight};
}

}  // namespace

float RadiansToDegrees(float radians) { return radians * 180.0f / kPi; }

float YawForDisplay(float degrees) { return degrees == 0.0f ? 360.0f : degrees; }

float PitchForDisplay(float degrees) {
    // Without this case the negation below would turn 0 into negative zero, which prints as
    // "-0.00". Otherwise 10 shows as -10 and 350 as 10.
    if (degrees == 0.0f) return 0.0f;
    if (degrees < 180.0f) return -degrees;
    return 360.0f - degrees;
}

// Banks of 30 and 330 degrees both show as 30; the side of the bank is not shown.
float RollForDisplay(float degrees) { return degrees < 180.0f ? degrees : 360.0f - degrees; }

int HudLinePitch(HudFont font) { return font == HudFont::Compact ? kHudCompactLinePitch : kHudLinePitch; }

std::span<const char* const> HudHelpLines() { return kHelpLines; }

std::vector<HudLine> BuildHudLines(const ViewerState& viewer, const CTerrainCamera& camera, const HudFrame& frame) {
    std::vector<HudLine> lines;
    lines.push_back({kHudHint, kHudYellow, kHudLeftMargin, 0});

    std::vector<HudLine> statistics;
    LineWriter statisticsWriter(statistics, kHudLinePitch, HudFont::Normal);
    if (viewer.showStats) AddStatistics(statisticsWriter, viewer, camera, frame);

    int helpTop = statisticsWriter.Top();
    HelpPlace help;
    if (viewer.showHelp) {
        help = PlaceHelp(frame, helpTop);
        if (help.replacesStatistics) {
            statistics.clear();
            helpTop = kHudLinePitch;
        }
    }
    lines.insert(lines.end(), statistics.begin(), statistics.end());
    if (viewer.showHelp) {
        LineWriter helpWriter(lines, helpTop, help.font);
        for (const char* text : kHelpLines) helpWriter.Add(text, kHudYellow);
    }

    if (camera.walkMode) {
        lines.push_back({kHudWalking, kHudGreen, frame.backBufferWidth - frame.walkingTextWidth - kHudRightMargin, 0});
    }
    return lines;
}

}  // namespace kestrel::vistaro
