// The values the scene is drawn with: the sun's brightness and direction,
// the sky colour that follows it, the materials and the sun marker's place.
#pragma once

#include <cstdint>

#include "vistaro/core/viewer_math.h"

namespace kestrel::vistaro {

struct ColourValue {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;
};

struct DirectionalLight {
    ColourValue diffuse;
    ColourValue ambient;
    Vector3 direction;  // the way the light travels, unit length
    float range = 0.0f;
};

struct Material {
    ColourValue diffuse;
    ColourValue ambient;
    ColourValue specular;
    ColourValue emissive;
    float power = 0.0f;
};

inline constexpr float kDegreesToRadians = 0.017453292f;

inline constexpr Material kTerrainMaterial{
    {0.1f, 0.1f, 0.1f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}, {1.0f, 0.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 0.0f}, 15000.0f};
inline constexpr Material kSunMaterial{
    {0.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 0.0f, 1.0f}, 0.0f};

// The sun marker: a sphere built for each frame's draw.
inline constexpr float kSunRadius = 1000.0f;
inline constexpr int kSunSlices = 100;
inline constexpr int kSunStacks = 100;
// How far beyond the grid centre the marker circles.
inline constexpr float kSunDistanceBeyondCentre = 5000.0f;

// 1 at 90 degrees, falling linearly to 0 at 0 and at 180.
float LightIntensity(float degrees);

// ARGB: (255, 133 k, 155 k, 255 k), k the light intensity while lit, else 1.
uint32_t SkyColour(bool lightsOn, float lightAngle);

// The direction the light travels: (cos t, -sin t, 0) normalised.
Vector3 LightDirection(float lightAngle);

// The light description set for the sun while lighting is on.
DirectionalLight SunLight(float lightAngle);

// Centre of the sun marker on its half circle above the grid centre.
Vector3 SunMarkerCentre(int32_t gridSide, float postSpacing, float lightAngle);

}  // namespace kestrel::vistaro
