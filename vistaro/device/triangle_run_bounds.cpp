/*
 * Build cuts a triangle list into runs of 128 triangles and keeps a bounding box for each;
 * VisibleRanges tests those boxes against six clip planes and returns the index ranges still to be
 * drawn. The vertex and index bytes are read only during Build, so changed buffers need a new
 * Build before the boxes can be relied on. Whatever can't be measured is marked as drawn.
 */
#include "vistaro/device/triangle_run_bounds.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

namespace kestrel::vistaro {

namespace {

// Here at counts indices, not bytes, and isn't checked; Build has compared the end of the list
// with the index bytes first. Copying avoids any need for the bytes to be aligned.
uint32_t ReadIndex(std::span<const std::byte> indices, IndexFormat format, size_t at) {
    if (format == IndexFormat::Index32) {
        uint32_t value;
        std::memcpy(&value, indices.data() + at * 4, 4);
        return value;
    }
    uint16_t value;
    std::memcpy(&value, indices.data() + at * 2, 2);
    return value;
}

// One side of the clip volume as a . p + d >= 0 for p = (x, y, z).
struct ClipPlane {
    double a[3];
    double d;
};

}  // namespace

bool TriangleRunBounds::Build(const IndexedTriangleList& list) {
    runs_.clear();
    startIndex_ = list.startIndex;
    primitiveCount_ = 0;
    const size_t indexSize = list.format == IndexFormat::Index32 ? 4 : 2;
    const uint64_t indexEnd = list.startIndex + uint64_t{list.primitiveCount} * 3;
    if (indexEnd > std::numeric_limits<uint32_t>::max() || indexEnd > list.indices.size() / indexSize ||
        list.stride == 0)
        return false;

    // The last vertex needs only its 12 position bytes, not a full stride: 60 bytes with stride 24
    // and offset 0 hold (60 - 12) / 24 + 1 = 3 vertices.
    const uint64_t vertexCount = list.vertices.size() >= list.positionOffset + 12
                                     ? (list.vertices.size() - list.positionOffset - 12) / list.stride + 1
                                     : 0;
    try {
        // Rounded up so that a short last run gets a box: 300 triangles make 3 runs.
        runs_.resize((list.primitiveCount + kTrianglesPerRun - 1) / kTrianglesPerRun);
    } catch (const std::bad_alloc&) {
        runs_.clear();
        return false;
    }
    primitiveCount_ = list.primitiveCount;

    constexpr float kMax = std::numeric_limits<float>::max();
    for (size_t r = 0; r < runs_.size(); ++r) {
        Run& run = runs_[r];
        // The box starts inside out, so the first vertex sets both corners.
        run = {{kMax, kMax, kMax}, {-kMax, -kMax, -kMax}, false};
        const uint64_t first = list.startIndex + uint64_t{r} * kTrianglesPerRun * 3;
        const uint64_t last = std::min<uint64_t>(first + kTrianglesPerRun * 3, indexEnd);
        for (uint64_t i = first; i < last && !run.alwaysDrawn; ++i) {
            // Signed 64-bit arithmetic lets a negative baseVertex give a negative result, which
            // the next test catches, instead of wrapping round.
            const int64_t vertex = int64_t{ReadIndex(list.indices, list.format, i)} + list.baseVertex;
            if (vertex < 0 || static_cast<uint64_t>(vertex) >= vertexCount) {
                run.alwaysDrawn = true;
                break;
            }
            float position[3];
            std::memcpy(position, list.vertices.data() + list.positionOffset + vertex * list.stride, 12);
            for (int k = 0; k < 3; ++k) {
                if (!std::isfinite(position[k])) run.alwaysDrawn = true;
                run.low[k] = std::min(run.low[k], position[k]);
                run.high[k] = std::max(run.high[k], position[k]);
            }
        }
    }
    return true;
}

void TriangleRunBounds::VisibleRanges(const Matrix4& worldViewProjection, std::vector<IndexRange>& ranges) const {
    const auto& m = worldViewProjection.m;
    // Clip coordinate j of p is the sum of p_i m[i][j] with p_3 = 1.
    auto plane = [&](int j, double sign, bool withW) {
        ClipPlane result{};
        for (int i = 0; i < 3; ++i) result.a[i] = sign * m[i][j] + (withW ? m[i][3] : 0.0);
        result.d = sign * m[3][j] + (withW ? m[3][3] : 0.0);
        return result;
    };
    // Left, right, bottom, top, near, far. The near plane is z >= 0 and so leaves w out; the
    // others are w + x, w - x and so on.
    const ClipPlane planes[6] = {plane(0, 1.0, true), plane(0, -1.0, true), plane(1, 1.0, true),
                                 plane(1, -1.0, true), plane(2, 1.0, false), plane(2, -1.0, true)};

    auto whollyOutside = [&](const Run& run) {
        if (run.alwaysDrawn) return false;
        for (const ClipPlane& p : planes) {
            // The box corner farthest along the plane's normal, and a margin
            // far wider than the rounding of the renderer's own products.
            double farthest = p.d;
            double scale = std::fabs(p.d);
            for (int k = 0; k < 3; ++k) {
                farthest += p.a[k] * (p.a[k] >= 0.0 ? run.high[k] : run.low[k]);
                scale += std::fabs(p.a[k]) * std::max(std::fabs(double{run.low[k]}), std::fabs(double{run.high[k]}));
            }
            // The margin grows with the size of the terms: at scale 1000 the corner must be below
            // -0.01. A NaN fails the comparison, so the run is kept.
            if (farthest < -1e-5 * scale) return true;
        }
        return false;
    };

    ranges.clear();
    constexpr uint32_t kRunIndices = kTrianglesPerRun * 3;
    // Can't overflow, because Build refuses lists whose end index exceeds 32 bits.
    const uint32_t totalIndices = primitiveCount_ * 3;
    for (size_t r = 0; r < runs_.size(); ++r) {
        if (whollyOutside(runs_[r])) continue;
        const uint32_t offset = static_cast<uint32_t>(r) * kRunIndices;
        // The last run may be short: with 300 triangles, run 2 has 900 - 768 = 132 indices.
        const uint32_t count = std::min(kRunIndices, totalIndices - offset);
        // With startIndex_ 0, runs 0 and 1 join into {0, 768}; if run 1 is skipped, run 2 starts a
        // new range at 768.
        if (!ranges.empty() && ranges.back().firstIndex + ranges.back().indexCount == startIndex_ + offset) {
            ranges.back().indexCount += count;
        } else {
            ranges.push_back({startIndex_ + offset, count});
        }
    }
}

}  // namespace kestrel::vistaro
