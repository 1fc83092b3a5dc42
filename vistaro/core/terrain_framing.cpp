#include "vistaro/core/terrain_framing.h"

#include <algorithm>
#include <cmath>

namespace kestrel::vistaro {
namespace {

// The share of the picture the box may fill on each axis: a border keeps
// its edges clear of the picture's and of the HUD's hint line.
constexpr float kFill = 0.88f;
// Steps by which a view that does not fit the bounds is lowered.
constexpr float kSteeperStep = 0.08726646f;  // 5 degrees
constexpr float kStraightDown = 1.5707963f;

CameraPlacement FrameAt(const GridBox& box, float yaw, float pitch, float aspect, float fieldOfViewY) {
    CTerrainCamera oriented;
    oriented.yaw = yaw;
    oriented.pitch = pitch;
    oriented.BuildViewMatrix();
    const Vector3 centre{box.extent / 2.0f, (box.lowest + box.highest) / 2.0f, box.extent / 2.0f};
    const float tanY = std::tan(fieldOfViewY / 2.0f) * kFill;
    const float tanX = tanY * aspect;
    // The eye is centre - d x look; a corner c is inside the picture when
    // |(c - centre) . right| <= tanX x depth and the same for up, with its
    // depth (c - centre) . look + d.
    float distance = 0.0f;
    for (const float x : {0.0f, box.extent}) {
        for (const float y : {box.lowest, box.highest}) {
            for (const float z : {0.0f, box.extent}) {
                const Vector3 offset{x - centre.x, y - centre.y, z - centre.z};
                const float across = std::fabs(Dot(offset, oriented.right)) / tanX;
                const float upward = std::fabs(Dot(offset, oriented.up)) / tanY;
                distance = std::max(distance, std::max(across, upward) - Dot(offset, oriented.look));
            }
        }
    }
    CameraPlacement placement;
    placement.position = centre + oriented.look * -distance;
    placement.yaw = yaw;
    placement.pitch = pitch;
    return placement;
}

bool InsideBounds(Vector3 p, const CTerrainCamera& bounds) {
    return p.x >= bounds.minX && p.x <= bounds.maxX && p.z >= bounds.minZ && p.z <= bounds.maxZ;
}

}  // namespace

CameraPlacement FrameGrid(const GridBox& box, float yaw, float aspect, float fieldOfViewY,
                          const CTerrainCamera& bounds) {
    for (float pitch = kFramingPitch; pitch < kStraightDown; pitch += kSteeperStep) {
        const CameraPlacement placement = FrameAt(box, yaw, pitch, aspect, fieldOfViewY);
        if (InsideBounds(placement.position, bounds)) return placement;
    }
    return FrameAt(box, yaw, kStraightDown, aspect, fieldOfViewY);
}

DepthRange DepthRangeFor(const GridBox& box, Vector3 eye, Vector3 sunCentre, float sunRadius, float least) {
    DepthRange range;
    range.nearPlane = std::max(1.0f, (eye.y - box.highest) / 2.0f);
    float farthest = 0.0f;
    for (const float x : {0.0f, box.extent}) {
        for (const float y : {box.lowest, box.highest}) {
            for (const float z : {0.0f, box.extent}) {
                const Vector3 offset{x - eye.x, y - eye.y, z - eye.z};
                farthest = std::max(farthest, std::sqrt(Dot(offset, offset)));
            }
        }
    }
    const Vector3 toSun{sunCentre.x - eye.x, sunCentre.y - eye.y, sunCentre.z - eye.z};
    farthest = std::max(farthest, std::sqrt(Dot(toSun, toSun)) + sunRadius);
    range.farPlane = std::max({least, farthest * 1.05f, range.nearPlane * 2.0f});
    return range;
}

}  // namespace kestrel::vistaro
