// Where the eye stands to see a whole grid: looking along a heading at the
// middle of the grid's box (its extent, from its lowest to its highest post),
// lowered by a moderate angle, just far enough back that every corner of the
// box is inside the picture with a small border.  Where that place lies
// outside the camera's bounds, the view is lowered further, up to looking
// straight down, which always fits.
//
// A theater is framed to fill the picture instead (FrameGridFilling): seen
// along the heading, its nearest posts lie on the picture's bottom edge, its
// widest on the left and right edges and its farthest just below a band kept
// clear at the top, the view lowered as far as that takes.
//
// Also the depth range that suits an eye high above a large grid: a near
// plane as far out as the nearest terrain allows, so that the depth buffer
// keeps distant ridges apart.
#pragma once

#include <span>

#include "vistaro/core/terrain_camera.h"
#include "vistaro/core/terrain_vertex.h"
#include "vistaro/core/viewer_math.h"

namespace kestrel::vistaro {

// FrameGrid's first angle below the horizon, radians (40 degrees).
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

// The view along yaw in which every post is inside the picture and the posts
// touch its left, right and bottom edges and the line topClear (a share of
// the picture's height) below its top: the steepest view between
// kFillingPitchLeast and kFillingPitchMost in which they fit, whose near
// edge thus spans the picture's width.  Where they fit even at the steepest,
// that view with room above; where a picture far wider than high leaves
// them room beside even at the shallowest, that view, centred.  The same
// posts give the same view, bit for bit.  posts must not be empty.
inline constexpr float kFillingPitchLeast = 0.2617994f;  // 15 degrees
inline constexpr float kFillingPitchMost = 1.3089969f;   // 75 degrees
CameraPlacement FrameGridFilling(std::span<const TerrainVertex> posts, float yaw, float aspect, float fieldOfViewY,
                                 float topClear);

// True where p lies within the camera's x and z bounds.
bool WithinCameraBounds(Vector3 p, const CTerrainCamera& bounds);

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
