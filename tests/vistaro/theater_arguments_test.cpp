#include "vistaro/core/theater_arguments.h"

#include <gtest/gtest.h>

#include "vistaro/core/terrain_camera.h"

namespace kestrel::vistaro {
namespace {

TEST(TheaterArguments, ReadsTheViewersAndTheSnapshotsOptions) {
    TheaterArguments parsed;
    std::string why;
    ASSERT_TRUE(ParseTheaterArguments({"--level", "3"}, false, parsed, why)) << why;
    EXPECT_EQ(parsed.level, 3);
    EXPECT_TRUE(parsed.frame);

    parsed = {};
    ASSERT_TRUE(ParseTheaterArguments({"--eye", "1000,2000.5,30000", "--yaw", "90", "--pitch", "-30", "--size",
                                       "640x480", "--level", "0"},
                                      true, parsed, why))
        << why;
    EXPECT_FALSE(parsed.frame);
    // East, north, altitude in; the viewer's x, y (up), z (north) out.
    EXPECT_FLOAT_EQ(parsed.eye.x, 1000.0f);
    EXPECT_FLOAT_EQ(parsed.eye.y, 30000.0f);
    EXPECT_FLOAT_EQ(parsed.eye.z, 2000.5f);
    EXPECT_EQ(parsed.width, 640);
    EXPECT_EQ(parsed.height, 480);
    EXPECT_EQ(parsed.level, 0);
    // A heading of 90 turns from north to east; -30 lowers the view by 30.
    EXPECT_NEAR(YawFromDisplay(parsed.yawDegrees), kPi / 2.0f, 1e-6f);
    EXPECT_NEAR(PitchFromDisplay(parsed.pitchDegrees), kPi / 6.0f, 1e-6f);
    EXPECT_NEAR(PitchFromDisplay(30.0f), kTwoPi - kPi / 6.0f, 1e-5f);
}

TEST(TheaterArguments, RefusesWhatItCannotUse) {
    const struct {
        std::vector<std::string> options;
        bool snapshot;
        const char* why;
    } cases[] = {
        {{"--level"}, false, "--level needs a value"},
        {{"--level", "6"}, false, "--level takes a level from 0 to 5"},
        {{"--level", "2x"}, false, "--level takes a level from 0 to 5"},
        {{"--frame"}, false, "unknown option \"--frame\""},
        {{"extra.png"}, true, "unknown option \"extra.png\""},
        {{"--eye", "1,2"}, true, "--eye takes X,Y,Z"},
        {{"--eye", "1,2,3,4"}, true, "--eye takes X,Y,Z"},
        {{"--eye", "1,2,nan"}, true, "--eye takes X,Y,Z"},
        {{"--pitch", "-100", "--eye", "1,2,3"}, true, "--pitch takes degrees from -90 to 90"},
        {{"--yaw", "10"}, true, "--yaw and --pitch go with --eye"},
        {{"--frame", "--eye", "1,2,3"}, true, "--frame and --eye"},
        {{"--size", "10x300"}, true, "--size takes WIDTHxHEIGHT"},
        {{"--size", "400"}, true, "--size takes WIDTHxHEIGHT"},
    };
    for (const auto& c : cases) {
        TheaterArguments parsed;
        std::string why;
        EXPECT_FALSE(ParseTheaterArguments(c.options, c.snapshot, parsed, why)) << c.why;
        EXPECT_EQ(why.rfind(c.why, 0), 0u) << why;
    }
}

}  // namespace
}  // namespace kestrel::vistaro
