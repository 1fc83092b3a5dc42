/*
 * Rotates and normalizes vectors, and builds, multiplies and applies 4 x 4 matrices. Points are
 * rows multiplied from the left, so translation sits in the last row and products apply their left
 * factor first.
 */
#include "vistaro/core/viewer_math.h"

#include <cmath>

namespace kestrel::vistaro {

Vector3 RotateAbout(Vector3 w, Vector3 a, float t) {
    const float c = std::cos(t);
    const float s = std::sin(t);
    // The axis must have length 1 or the result is scaled. Turning +z about +y by a quarter turn
    // gives Cross(a, w) = +x.
    return w * c + Cross(a, w) * s + a * (Dot(a, w) * (1.0f - c));
}

Vector3 Normalize(Vector3 v) {
    const float length = std::sqrt(Dot(v, v));
    if (length == 0.0f) return v;
    return {v.x / length, v.y / length, v.z / length};
}

Matrix4 Matrix4::Identity() {
    Matrix4 result;
    for (int i = 0; i < 4; ++i) result.m[i][i] = 1.0f;
    return result;
}

Matrix4 Matrix4::Translation(float x, float y, float z) {
    Matrix4 result = Identity();
    result.m[3] = {x, y, z, 1.0f};
    return result;
}

Matrix4 Matrix4::PerspectiveFov(float fieldOfViewY, float aspect, float nearPlane, float farPlane) {
    const float yScale = 1.0f / std::tan(fieldOfViewY / 2.0f);
    const float xScale = yScale / aspect;
    const float depth = farPlane / (farPlane - nearPlane);
    Matrix4 result;
    result.m[0][0] = xScale;
    result.m[1][1] = yScale;
    result.m[2][2] = depth;
    result.m[2][3] = 1.0f;
    // Cancels the depth at the near plane. With planes at 1 and 101, depth is 1.01: z = 1 gives 0,
    // and z = 101 gives 101, which becomes 1 after division by w = z.
    result.m[3][2] = -nearPlane * depth;
    return result;
}

Matrix4 operator*(const Matrix4& a, const Matrix4& b) {
    Matrix4 result;
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) sum += a.m[row][k] * b.m[k][column];
            result.m[row][column] = sum;
        }
    }
    return result;
}

Vector3 TransformPoint(Vector3 p, const Matrix4& matrix) {
    const auto& m = matrix.m;
    const float x = p.x * m[0][0] + p.y * m[1][0] + p.z * m[2][0] + m[3][0];
    const float y = p.x * m[0][1] + p.y * m[1][1] + p.z * m[2][1] + m[3][1];
    const float z = p.x * m[0][2] + p.y * m[1][2] + p.z * m[2][2] + m[3][2];
    const float w = p.x * m[0][3] + p.y * m[1][3] + p.z * m[2][3] + m[3][3];
    // A w of 0 has no finite point, so the undivided coordinates are returned.
    if (w == 0.0f || w == 1.0f) return {x, y, z};
    return {x / w, y / w, z / w};
}

}  // namespace kestrel::vistaro
