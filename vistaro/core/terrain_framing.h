// Where the eye stands to see a whole grid: looking along a heading at the
// middle of the grid's box (its extent, from its lowest to its highest post),
// lowered by a moderate angle, just far enough back that every corner of the
// box is inside the picture with a small border.  Where that place lies
// outside the camera's bounds, the view is lowered further, up to looking
// straight down, which always fits.
//
// Also the depth range that suits an eye high above a large grid: a near
// plane as far out as the nearest terrain allows, so that the depth buffer
// keeps distant ridges apart.
#pragma once

#include "vistaro/core/terrain_camera.h"
#include "vistaro/core/viewer_math.h"

namespace kestrel::vistaro {

// The start view's angle below the horizon, radians (40 degrees).
inline constexpr float kFramingPitch = 0.6981317f;

struct GridBox {
    float extent = 0.0f;  // (n - 1) x s on both axes, from 0
    float lowest = 0.0f;
    float highest = 0.0f;
};

struct CameraPlacement {
    Vector3 position;
    float yaw = 0.0f;    // radians, as the camera keeps it
    float pitch = 0.0f;  // radians, positive lowers the view
};

// The framing view along yaw for a picture of that aspect (width / height)
// and vertical field of view, within the camera's x and z bounds.
CameraPlacement FrameGrid(const GridBox& box, float yaw, float aspect, float fieldOfViewY,
                          const CTerrainCamera& bounds);

struct DepthRange {
    float nearPlane = 1.0f;
    float farPlane = 1.0f;
};

// Near: half the eye's height above the highest post (at least 1), since no
// terrain is nearer than that; far: beyond the farthest corner of the box
// and the sun marker's sphere (its centre and radius given), and never
// nearer than least.
DepthRange DepthRangeFor(const GridBox& box, Vector3 eye, Vector3 sunCentre, float sunRadius, float least);

}  // namespace kestrel::vistaro
