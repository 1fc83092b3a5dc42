// The viewer's eye: a free-flying camera with yaw, pitch and roll that can
// also walk at a fixed height over the terrain, bounded to the grid (or to
// a margin around it).
#pragma once

#include "vistaro/core/viewer_math.h"

namespace kestrel::vistaro {

inline constexpr float kTwoPi = 6.2831855f;
inline constexpr float kPi = 3.1415927f;

// Brings an angle into 0..2 pi by whole turns; exactly 2 pi stays 2 pi.
float WrapAngle(float angle);

class CTerrainCamera {
public:
    CTerrainCamera() = default;
    explicit CTerrainCamera(Vector3 start) : position(start) {}

    void AddYaw(float angle);
    void AddPitch(float angle);
    void AddRoll(float angle);
    void ResetPitchRoll();

    // Move along look, right or up, then apply the bounds and the walking height.
    void MoveForward(float distance);
    void MoveRight(float distance);
    void MoveUp(float distance);

    // Rebuilds up, look and right from the angles and returns the view matrix.
    Matrix4 BuildViewMatrix();

    Vector3 position{0.0f, 500.0f, 0.0f};
    float yaw = 0.0f;    // radians, 0..2 pi; positive turns from +z toward +x
    float pitch = 0.0f;  // radians, 0..2 pi; positive lowers the view
    float roll = 0.0f;   // radians, 0..2 pi; positive raises the right side
    Vector3 up{0.0f, 1.0f, 0.0f};
    Vector3 look{0.0f, 0.0f, 1.0f};
    Vector3 right{1.0f, 0.0f, 0.0f};
    bool walkMode = false;
    // The eye stays within minX..maxX and minZ..maxZ: the grid itself, unless
    // a margin around it is wanted (to stand off and see the whole of it).
    float minX = 0.0f;
    float minZ = 0.0f;
    float maxX = 0.0f;
    float maxZ = 0.0f;
    float minAltitude = 0.0f;  // ground under the eye at the start of the frame, plus 100

private:
    void Move(Vector3 along, float distance);
};

}  // namespace kestrel::vistaro
