#include "vistaro/core/hud_layout.h"

#include <gtest/gtest.h>

namespace kestrel::vistaro {
namespace {

struct HudFixture {
    ViewerState viewer;
    CTerrainCamera camera{{250.0f, 1234.5f, 1000.0f}};
    HudFrame frame;

    HudFixture() {
        frame.frameRate = 60.0f;
        frame.groundHeight = -12.25f;
        frame.postSpacing = 100.0f;
        frame.backBufferWidth = 800;
        frame.backBufferHeight = 600;
        frame.walkingTextWidth = 47;
        frame.helpWidth = 486;  // DejaVu Sans at 13 and 11 pixels
        frame.compactHelpWidth = 392;
    }
    std::vector<HudLine> Lines() const { return BuildHudLines(viewer, camera, frame); }
};

// Returns the first line that starts with the prefix, or null. The pointer leads into the vector
// passed in and is valid only as long as that vector lives.
const HudLine* Find(const std::vector<HudLine>& lines, const std::string& prefix) {
    for (const HudLine& line : lines) {
        if (line.text.rfind(prefix, 0) == 0) return &line;
    }
    return nullptr;
}

TEST(Hud, StartShowsOnlyTheHint) {
    HudFixture hud;
    const std::vector<HudLine> lines = hud.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "Press F1 to toggle Help");
    EXPECT_EQ(lines[0].colour, kHudYellow);
    EXPECT_EQ(lines[0].x, 2);
    EXPECT_EQ(lines[0].y, 0);
}

TEST(Hud, StatisticsWithLightsAndTexturesOn) {
    HudFixture hud;
    hud.viewer.showStats = true;
    hud.viewer.lightAngle = 46.0f;
    const std::vector<HudLine> lines = hud.Lines();
    struct Expected {
        const char* text;
        uint32_t colour;
    };
    // The "Y" shown is the camera's z, 1000, while its y appears as the altitude. Tiles are the
    // position divided by the post spacing: 250 / 100 = 2.50 and 1000 / 100 = 10.00. A yaw of 0 is
    // written as 360.
    const Expected expected[] = {
        {"Press F1 to toggle Help", kHudYellow},
        {"TEXTURES ARE ON", kHudGreen},
        {"LIGHTS ARE ON", kHudBlue},
        {"LIGHTS ANGLE:46.00 d", kHudBlue},
        {"FPS:60.00 frm/s", kHudRed},
        {"Roll:0.00 (d)", kHudRed},
        {"Pitch:0.00 (d)", kHudRed},
        {"Yaw:360.00(d)", kHudRed},
        {"X:250.00ft Y:1000.00ft", kHudRed},
        {"Alt:1234.50ft", kHudRed},
        {"Elv:-12.25ft", kHudRed},
        {"X/Y (Tiles):2.50  / 10.00", kHudRed},
    };
    ASSERT_EQ(lines.size(), std::size(expected));
    for (size_t k = 0; k < lines.size(); ++k) {
        EXPECT_EQ(lines[k].text, expected[k].text) << k;
        EXPECT_EQ(lines[k].colour, expected[k].colour) << k;
        EXPECT_EQ(lines[k].x, 2) << k;
        EXPECT_EQ(lines[k].y, 14 * static_cast<int>(k)) << k;
    }
    EXPECT_EQ(lines.back().y, 154);
}

TEST(Hud, LightsOffTakesOneLineAndTexturesOffTurnsRed) {
    HudFixture hud;
    hud.viewer.showStats = true;
    hud.viewer.lightsOn = false;
    hud.viewer.texturesOn = false;
    hud.frame.frameRate = 0.0f;
    const std::vector<HudLine> lines = hud.Lines();
    // The angle line goes away with the lights, so 12 lines become 11 and all that follow move up
    // by 14 pixels.
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[1].text, "TEXTURES ARE OFF");
    EXPECT_EQ(lines[1].colour, kHudRed);
    EXPECT_EQ(lines[2].text, "LIGHTS ARE OFF");
    EXPECT_EQ(lines[2].colour, kHudRed);
    EXPECT_EQ(lines[2].y, 28);
    // The number is padded on the right to five characters: "0.00" gets one more space than
    // "60.00".
    EXPECT_EQ(lines[3].text, "FPS:0.00  frm/s");
    EXPECT_EQ(lines[3].y, 42);
    EXPECT_EQ(Find(lines, "LIGHTS ANGLE"), nullptr);
    EXPECT_EQ(lines.back().y, 140);
}

TEST(Hud, HelpFollowsTheStatisticsOrStartsOnLineOne) {
    const char* first = "Move Camera (Front-Back / Left-Right) \t W,S,A,D or Arrow Keys";
    const char* last = "Frame Whole Terrain \t V";
    struct Case {
        bool stats, lights;
        int firstHelpY;
    };
    for (const Case& c : {Case{false, true, 14}, Case{true, true, 168}, Case{true, false, 154}}) {
        HudFixture hud;
        hud.viewer.showHelp = true;
        hud.viewer.showStats = c.stats;
        hud.viewer.lightsOn = c.lights;
        const std::vector<HudLine> lines = hud.Lines();
        const HudLine* help = Find(lines, "Move Camera (Front");
        ASSERT_NE(help, nullptr);
        EXPECT_EQ(help->text, first);
        EXPECT_EQ(help->y, c.firstHelpY) << c.stats << c.lights;
        EXPECT_EQ(lines.back().text, last);
        EXPECT_EQ(lines.back().y, c.firstHelpY + 16 * 14);
        EXPECT_EQ(lines.back().colour, kHudYellow);
    }
    HudFixture hud;
    hud.viewer.showHelp = true;
    const std::vector<HudLine> lines = hud.Lines();
    ASSERT_EQ(lines.size(), 18u);
    EXPECT_EQ(lines[16].text, "Exit App \t ESC, ALT+X");
    EXPECT_EQ(lines[6].text, "AfterBurner (with movement/angle keys - mouse)  \t LSHIFT");
    EXPECT_EQ(lines[13].text, "Reset Camera Pitch-Roll \t Num5 or MIDDLE_MOUSE  (while fullscreen)");
}

TEST(Hud, HelpTurnsCompactWhereItWouldNotFit) {
    struct Case {
        int width, height;
        bool stats;
        HudFont font;
        bool statisticsKept;
    };
    const Case cases[] = {
        {400, 300, false, HudFont::Compact, false},  // the default window
        {400, 300, true, HudFont::Compact, false},   // help takes the statistics' place
        {400, 360, true, HudFont::Compact, true},    // room under the statistics
        {1024, 768, true, HudFont::Normal, true},
        {1024, 768, false, HudFont::Normal, false},
        {488, 406, true, HudFont::Normal, true},  // exactly wide and tall enough
        {487, 406, true, HudFont::Compact, true},
        {488, 405, true, HudFont::Compact, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " stats " << c.stats);
        HudFixture hud;
        hud.viewer.showHelp = true;
        hud.viewer.showStats = c.stats;
        hud.frame.backBufferWidth = c.width;
        hud.frame.backBufferHeight = c.height;
        const std::vector<HudLine> lines = hud.Lines();
        const std::span<const char* const> help = HudHelpLines();
        ASSERT_EQ(help.size(), 17u);
        ASSERT_GE(lines.size(), help.size() + 1);
        const size_t firstHelp = lines.size() - help.size();
        EXPECT_EQ(firstHelp, c.statisticsKept ? 12u : 1u);
        EXPECT_EQ(lines[0].text, kHudHint);
        const int pitch = HudLinePitch(c.font);
        const int width = c.font == HudFont::Compact ? hud.frame.compactHelpWidth : hud.frame.helpWidth;
        for (size_t k = 0; k < help.size(); ++k) {
            const HudLine& line = lines[firstHelp + k];
            EXPECT_EQ(line.text, help[k]);
            EXPECT_EQ(line.font, c.font);
            EXPECT_EQ(line.y, 14 * static_cast<int>(firstHelp) + pitch * static_cast<int>(k));
            EXPECT_LE(line.x + width, c.width);
            EXPECT_LE(line.y + pitch, c.height);
        }
        for (size_t k = 0; k < firstHelp; ++k) {
            EXPECT_EQ(lines[k].font, HudFont::Normal);
            EXPECT_EQ(lines[k].y, 14 * static_cast<int>(k));
        }
    }
}

TEST(Hud, WalkingMarkSitsTwoPixelsFromTheRightEdge) {
    HudFixture hud;
    hud.camera.walkMode = true;
    hud.viewer.showHelp = true;
    // With a text width of 47, a back buffer of 400 puts the mark at x = 351 and one of 1920 at
    // 1871. Help is on to show that the mark stays last and keeps y = 0 however many lines come
    // before it.
    for (int width : {400, 1920}) {
        hud.frame.backBufferWidth = width;
        const std::vector<HudLine> lines = hud.Lines();
        const HudLine& mark = lines.back();
        EXPECT_EQ(mark.text, "Walking");
        EXPECT_EQ(mark.colour, kHudGreen);
        EXPECT_EQ(mark.x, width - 47 - 2);
        EXPECT_EQ(mark.y, 0);
    }
}

TEST(Hud, AnglesAsShown) {
    struct Case {
        float yaw, pitch, roll;
        const char* yawText;
        const char* pitchText;
        const char* rollText;
    };
    const float degree = kPi / 180.0f;
    // Pitch is shown with its sign reversed, so 5 degrees reads -5.00 and 355 reads 5.00. Roll is
    // shown without a sign: 350 and 10 degrees both read 10.00. Half a turn stays 180 in all
    // three.
    const Case cases[] = {
        {0.0f, 0.0f, 0.0f, "Yaw:360.00(d)", "Pitch:0.00 (d)", "Roll:0.00 (d)"},
        {kPi / 4, 5 * degree, 350 * degree, "Yaw:45.00(d)", "Pitch:-5.00(d)", "Roll:10.00(d)"},
        {kTwoPi, 355 * degree, 10 * degree, "Yaw:360.00(d)", "Pitch:5.00 (d)", "Roll:10.00(d)"},
        {kPi, kPi, kPi, "Yaw:180.00(d)", "Pitch:180.00(d)", "Roll:180.00(d)"},
    };
    for (const Case& c : cases) {
        HudFixture hud;
        hud.viewer.showStats = true;
        hud.camera.yaw = c.yaw;
        hud.camera.pitch = c.pitch;
        hud.camera.roll = c.roll;
        const std::vector<HudLine> lines = hud.Lines();
        // The result of Find is used without a null check, which relies on the statistics being
        // switched on above.
        EXPECT_EQ(Find(lines, "Yaw:")->text, c.yawText);
        EXPECT_EQ(Find(lines, "Pitch:")->text, c.pitchText);
        EXPECT_EQ(Find(lines, "Roll:")->text, c.rollText);
    }
}

TEST(Hud, DisplayConversions) {
    EXPECT_EQ(YawForDisplay(0.0f), 360.0f);
    EXPECT_EQ(YawForDisplay(12.5f), 12.5f);
    // Negative zero compares equal to zero, so this line would accept it; the text "Pitch:0.00" in
    // the test above is what rules out a minus sign.
    EXPECT_EQ(PitchForDisplay(0.0f), 0.0f);
    EXPECT_EQ(PitchForDisplay(30.0f), -30.0f);
    EXPECT_EQ(PitchForDisplay(180.0f), 180.0f);
    EXPECT_EQ(PitchForDisplay(330.0f), 30.0f);
    EXPECT_EQ(RollForDisplay(179.0f), 179.0f);
    EXPECT_EQ(RollForDisplay(350.0f), 10.0f);
    EXPECT_FLOAT_EQ(RadiansToDegrees(kPi / 4), 45.0f);
}

TEST(Hud, HugeValuesAreCutAtSeventyNineCharacters) {
    HudFixture hud;
    hud.viewer.showStats = true;
    hud.frame.postSpacing = 1e-30f;
    // Each of these coordinates has 39 digits before the point, so the line with X and Y would run
    // to more than 90 characters. Divided by the tiny spacing they overflow a float, which gives
    // the "inf" below.
    hud.camera.position = {3e38f, 1.0f, 3e38f};
    for (const HudLine& line : hud.Lines()) EXPECT_LE(line.text.size(), 79u) << line.text;
    // The list is a temporary that lasts until the end of this statement. Keeping the pointer for
    // a later one would leave it dangling.
    EXPECT_EQ(Find(hud.Lines(), "X/Y (Tiles):inf")->text, "X/Y (Tiles):inf   / inf  ");
}

}  // namespace
}  // namespace kestrel::vistaro
