/*
 * Derives the sun's light, its marker and the sky colour from one light angle in degrees, meant to
 * run from 0 to 180. The functions keep no state, so sky, light and marker agree only when given
 * the same angle.
 */
#include "vistaro/core/scene_lighting.h"

#include <cmath>
#include <limits>

#include "vistaro/core/terrain_camera.h"

namespace kestrel::vistaro {

float LightIntensity(float degrees) {
    if (degrees == 90.0f) return 1.0f;
    if (degrees < 90.0f) return degrees / 90.0f;
    return (180.0f - degrees) / 90.0f;
}

namespace {

uint32_t ScaledChannel(float full, float k) {
    const float value = full * k;
    // The negated test also catches NaN, whose conversion to an integer is undefined.
    if (!(value > 0.0f)) return 0;
    if (value >= 255.0f) return 255;
    return static_cast<uint32_t>(value);
}

}  // namespace

uint32_t SkyColour(bool lightsOn, float lightAngle) {
    const float k = lightsOn ? LightIntensity(lightAngle) : 1.0f;
    // At 45 degrees k is 0.5, and truncation gives 66, 77 and 127, or 0xFF424D7F.
    return 0xFF000000u | (ScaledChannel(133.0f, k) << 16) | (ScaledChannel(155.0f, k) << 8) |
           ScaledChannel(255.0f, k);
}

Vector3 LightDirection(float lightAngle) {
    const float t = lightAngle * kDegreesToRadians;
    return Normalize({std::cos(t), -std::sin(t), 0.0f});
}

DirectionalLight SunLight(float lightAngle) {
    DirectionalLight light;
    light.diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
    light.ambient = {0.0f, 0.0f, 0.0f, 0.1f};
    light.direction = LightDirection(lightAngle);
    light.range = std::sqrt(std::numeric_limits<float>::max());
    return light;
}

Vector3 SunMarkerCentre(int32_t gridSide, float postSpacing, float lightAngle) {
    const float centre = static_cast<float>(gridSide / 2) * postSpacing;
    const float radius = centre + kSunDistanceBeyondCentre;
    // Mirroring the angle puts the marker opposite to LightDirection, on the side the light comes
    // from.
    const float u = (180.0f - lightAngle) * (kPi / 180.0f);
    return {centre + radius * std::cos(u), radius * std::sin(u), centre};
}

}  // namespace kestrel::vistaro
