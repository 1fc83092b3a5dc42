#include "vistaro/core/terrain_camera.h"

#include <cmath>

namespace kestrel::vistaro {

float WrapAngle(float angle) {
    // Infinity would never leave the loops below; a finite value so large
    // that one turn is lost in its rounding is first reduced in one step.
    if (!std::isfinite(angle)) return 0.0f;
    // fmod keeps the sign, so a negative remainder still needs the second loop.
    if (std::fabs(angle) > 1024.0f * kTwoPi) angle = std::fmod(angle, kTwoPi);
    while (angle > kTwoPi) angle -= kTwoPi;
    while (angle < 0.0f) angle += kTwoPi;
    return angle;
}

void CTerrainCamera::AddYaw(float angle) { yaw = WrapAngle(yaw + angle); }
void CTerrainCamera::AddPitch(float angle) { pitch = WrapAngle(pitch + angle); }
void CTerrainCamera::AddRoll(float angle) { roll = WrapAngle(roll + angle); }

void CTerrainCamera::ResetPitchRoll() {
    pitch = 0.0f;
    roll = 0.0f;
}

void CTerrainCamera::MoveForward(float distance) { Move(look, distance); }
void CTerrainCamera::MoveRight(float distance) { Move(right, distance); }
void CTerrainCamera::MoveUp(float distance) { Move(up, distance); }

void CTerrainCamera::Move(Vector3 along, float distance) {
    position = position + along * distance;
    if (position.x < minX) position.x = minX;
    if (position.z < minZ) position.z = minZ;
    if (position.x > maxX) position.x = maxX;
    if (position.z > maxZ) position.z = maxZ;
    if (walkMode) {
        position.y = minAltitude;
    } else if (position.y < minAltitude) {
        position.y = minAltitude;
    }
}

Matrix4 CTerrainCamera::BuildViewMatrix() {
    // Starting from the world axes each time keeps rounding errors from building up over frames.
    up = {0.0f, 1.0f, 0.0f};
    look = {0.0f, 0.0f, 1.0f};
    right = {1.0f, 0.0f, 0.0f};

    look = RotateAbout(look, up, yaw);
    right = RotateAbout(right, up, yaw);

    look = RotateAbout(look, right, pitch);
    up = RotateAbout(up, right, pitch);

    right = RotateAbout(right, look, roll);
    up = RotateAbout(up, look, roll);

    Matrix4 view;
    view.m[0] = {right.x, up.x, look.x, 0.0f};
    view.m[1] = {right.y, up.y, look.y, 0.0f};
    view.m[2] = {right.z, up.z, look.z, 0.0f};
    // Moves the eye to the origin: unturned at (10, 0, 5), this row starts -10, 0, -5.
    view.m[3] = {-Dot(position, right), -Dot(position, up), -Dot(position, look), 1.0f};
    return view;
}

}  // namespace kestrel::vistaro
