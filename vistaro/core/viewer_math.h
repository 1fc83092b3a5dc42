// Small vector and matrix types in the conventions of the viewer's graphics
// device: left-handed coordinates with y up, row vectors (a point p maps to
// p M), single precision throughout.
#pragma once

#include <array>

namespace kestrel::vistaro {

struct Vector3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

inline Vector3 operator+(Vector3 a, Vector3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vector3 operator*(Vector3 v, float k) { return {v.x * k, v.y * k, v.z * k}; }
inline float Dot(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vector3 Cross(Vector3 a, Vector3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Rotates w about the unit axis a by t radians (Rodrigues' formula).
Vector3 RotateAbout(Vector3 w, Vector3 a, float t);

// Divides v by its length; a zero vector stays zero.
Vector3 Normalize(Vector3 v);

struct Matrix4 {
    std::array<std::array<float, 4>, 4> m{};

    static Matrix4 Identity();
    static Matrix4 Translation(float x, float y, float z);
    // Left-handed perspective: depth 0 at the near plane, 1 at the far plane.
    static Matrix4 PerspectiveFov(float fieldOfViewY, float aspect, float nearPlane, float farPlane);
};

// a then b: p (a b).
Matrix4 operator*(const Matrix4& a, const Matrix4& b);

// p M with p = (x, y, z, 1), divided by the resulting w.
Vector3 TransformPoint(Vector3 p, const Matrix4& matrix);

}  // namespace kestrel::vistaro
