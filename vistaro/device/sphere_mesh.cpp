/*
 * Builds a sphere as one top vertex, stacks - 1 rings of slices vertices each, and one bottom
 * vertex, in that order. The triangles then find their vertices by that layout alone, so the order
 * of the add calls and the index arithmetic must change together.
 */
#include "vistaro/device/sphere_mesh.h"

#include <cmath>

namespace kestrel::vistaro {

SphereMesh BuildSphereMesh(float radius, int slices, int stacks) {
    SphereMesh mesh;
    if (slices < 3 || stacks < 2) return mesh;
    // Counted in 64 bits so that large arguments can't overflow; 8 slices and 4 stacks give 2 + 3
    // * 8 = 26.
    const int64_t vertexCount = 2 + static_cast<int64_t>(stacks - 1) * slices;
    if (vertexCount > 65536) return mesh;

    const double pi = 3.14159265358979323846;
    mesh.vertices.reserve(static_cast<size_t>(vertexCount));
    auto add = [&](double nx, double ny, double nz) {
        mesh.vertices.push_back({static_cast<float>(nx * radius), static_cast<float>(ny * radius),
                                 static_cast<float>(nz * radius), static_cast<float>(nx), static_cast<float>(ny),
                                 static_cast<float>(nz)});
    };
    add(0.0, 0.0, 1.0);
    for (int stack = 1; stack < stacks; ++stack) {
        const double phi = pi * stack / stacks;
        for (int slice = 0; slice < slices; ++slice) {
            const double theta = 2.0 * pi * slice / slices;
            add(std::sin(phi) * std::cos(theta), std::sin(phi) * std::sin(theta), std::cos(phi));
        }
    }
    add(0.0, 0.0, -1.0);

    // The remainder closes the ring: with 8 slices, ring(1, 8) is vertex 1 again, and ring(2, 0)
    // is 9.
    const auto ring = [slices](int stack, int slice) {
        return static_cast<uint16_t>(1 + (stack - 1) * slices + slice % slices);
    };
    const uint16_t top = 0;
    const auto bottom = static_cast<uint16_t>(vertexCount - 1);
    // Two caps of slices triangles and stacks - 2 bands of twice that: 144 indices for 8 slices
    // and 4 stacks.
    mesh.indices.reserve(static_cast<size_t>(6) * slices * (stacks - 1));
    // Each triangle's (b - a) x (c - a) points outward, which in these
    // left-handed coordinates is clockwise seen from outside.
    for (int slice = 0; slice < slices; ++slice) {
        mesh.indices.insert(mesh.indices.end(), {top, ring(1, slice), ring(1, slice + 1)});
    }
    for (int stack = 1; stack < stacks - 1; ++stack) {
        for (int slice = 0; slice < slices; ++slice) {
            const uint16_t a = ring(stack, slice), b = ring(stack, slice + 1);
            const uint16_t c = ring(stack + 1, slice), d = ring(stack + 1, slice + 1);
            mesh.indices.insert(mesh.indices.end(), {a, c, b, b, c, d});
        }
    }
    // The ring runs backwards here compared with the top cap, since this fan is seen from below.
    for (int slice = 0; slice < slices; ++slice) {
        mesh.indices.insert(mesh.indices.end(), {bottom, ring(stacks - 1, slice + 1), ring(stacks - 1, slice)});
    }
    return mesh;
}

}  // namespace kestrel::vistaro
