/*
 * Checks how one sun angle in degrees, 0 at dawn, 90 at noon and 180 at dusk, sets the light's
 * strength, the sky colour, the light's direction and the sun marker's place. The functions take
 * plain values, so the tests share no state and need no order. Where trigonometry leaves a
 * remainder, as in noon's x, a tolerance replaces exact equality.
 */
#include "vistaro/core/scene_lighting.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kestrel::vistaro {
namespace {

TEST(LightIntensity, PeaksAtNoonAndFallsLinearly) {
    struct Case {
        float degrees, intensity;
    };
    // The ramp is degrees / 90 up to noon and (180 - degrees) / 90 after it, so 45 and 135 both
    // give 0.5.
    const Case cases[] = {{0, 0}, {45, 0.5f}, {89, 89.0f / 90.0f}, {90, 1}, {135, 0.5f}, {180, 0}};
    for (const Case& c : cases) EXPECT_FLOAT_EQ(LightIntensity(c.degrees), c.intensity) << c.degrees;
}

TEST(SkyColour, FollowsTheSunWhileLit) {
    struct Case {
        bool lightsOn;
        float angle;
        uint32_t argb;
    };
    // With the lights off, angles 0 and 45 both give the full colour. With them on, the intensity
    // scales red, green and blue but not alpha: 133 * 0.5 = 66.5 becomes 66.
    const Case cases[] = {
        {true, 90, 0xFF859BFF},   // (255, 133, 155, 255)
        {false, 0, 0xFF859BFF},   {false, 45, 0xFF859BFF},
        {true, 45, 0xFF424D7F},   // (255, 66, 77, 127): each product truncated
        {true, 135, 0xFF424D7F},  {true, 0, 0xFF000000}, {true, 180, 0xFF000000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SkyColour(c.lightsOn, c.angle), c.argb) << c.lightsOn << " " << c.angle;
    }
}

TEST(SunLight, TravelsDownAndAcrossWithTheAngle) {
    const Vector3 noon = LightDirection(90.0f);
    EXPECT_NEAR(noon.x, 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(noon.y, -1.0f);
    const Vector3 dawn = LightDirection(0.0f);
    EXPECT_EQ(dawn.x, 1.0f);
    EXPECT_EQ(dawn.y, 0.0f);
    const Vector3 dusk = LightDirection(180.0f);
    EXPECT_FLOAT_EQ(dusk.x, -1.0f);
    EXPECT_NEAR(dusk.y, 0.0f, 1e-6f);
    const Vector3 morning = LightDirection(45.0f);
    EXPECT_FLOAT_EQ(morning.x, std::sqrt(0.5f));
    EXPECT_FLOAT_EQ(morning.y, -std::sqrt(0.5f));
    EXPECT_EQ(morning.z, 0.0f);

    const DirectionalLight light = SunLight(45.0f);
    EXPECT_EQ(light.diffuse.r, 1.0f);
    EXPECT_EQ(light.diffuse.a, 1.0f);
    EXPECT_EQ(light.ambient.r, 0.0f);
    EXPECT_EQ(light.ambient.a, 0.1f);
    EXPECT_FLOAT_EQ(light.range, 1.8446743e19f);
    EXPECT_FLOAT_EQ(light.direction.x, morning.x);
}

TEST(SunMarker, CirclesAboveTheGridCentre) {
    // 3 / 2 is 1 post, so the centre lies at 100 and the noon height is 5000 + 100.
    const Vector3 noon = SunMarkerCentre(3, 100.0f, 90.0f);
    EXPECT_NEAR(noon.x, 100.0f, 1e-3f);
    EXPECT_FLOAT_EQ(noon.y, 5100.0f);
    EXPECT_EQ(noon.z, 100.0f);
    // Low toward -x in the morning, toward +x in the evening; n is halved as an integer.
    const Vector3 dawn = SunMarkerCentre(4, 10.0f, 0.0f);
    EXPECT_NEAR(dawn.x, 20.0f - 5020.0f, 1e-2f);
    EXPECT_NEAR(dawn.y, 0.0f, 1e-2f);
    EXPECT_EQ(dawn.z, 20.0f);
    const Vector3 dusk = SunMarkerCentre(5, 10.0f, 180.0f);
    EXPECT_FLOAT_EQ(dusk.x, 20.0f + 5020.0f);
    EXPECT_EQ(dusk.y, 0.0f);
}

}  // namespace
}  // namespace kestrel::vistaro
