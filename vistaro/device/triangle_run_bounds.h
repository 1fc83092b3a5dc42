// Bounding boxes of consecutive runs of triangles in one indexed triangle
// list, so that a draw can leave out the runs that lie wholly outside the view
// volume.  Mesa's software renderer spends most of a terrain frame setting up
// triangles one by one, clipped away or not; a grid seen from inside covers
// only a wedge of the screen's worth of it.  A run is left out only when every
// one of its vertices lies on the outer side of one clip plane, so no pixel of
// the picture changes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "vistaro/core/viewer_math.h"
#include "vistaro/device/render_device.h"

namespace kestrel::vistaro {

// A stretch of the index buffer to draw: first index and number of indices.
struct IndexRange {
    uint32_t firstIndex = 0;
    uint32_t indexCount = 0;

    bool operator==(const IndexRange&) const = default;
};

// What a draw reads: the vertex bytes with the position (three floats) at
// positionOffset of every stride bytes, and the triangle list's indices.
struct IndexedTriangleList {
    std::span<const std::byte> vertices;
    size_t positionOffset = 0;
    size_t stride = 0;
    std::span<const std::byte> indices;
    IndexFormat format = IndexFormat::Index16;
    int baseVertex = 0;
    uint32_t startIndex = 0;
    uint32_t primitiveCount = 0;
};

class TriangleRunBounds {
public:
    static constexpr uint32_t kTrianglesPerRun = 128;

    // Measures the runs of the list.  A run that names a vertex outside the
    // vertex bytes, or a position that is not finite, is never left out.
    // False, with nothing kept, when the indices the list names are not all
    // there or memory runs out.
    bool Build(const IndexedTriangleList& list);

    // Replaces ranges with the stretches of the list to draw for clip = (x, y, z, 1) times
    // worldViewProjection, inside while -w <= x <= w, -w <= y <= w and
    // 0 <= z <= w: every run not wholly outside, neighbours joined, in order.
    void VisibleRanges(const Matrix4& worldViewProjection, std::vector<IndexRange>& ranges) const;

    uint32_t StartIndex() const { return startIndex_; }
    uint32_t PrimitiveCount() const { return primitiveCount_; }
    size_t RunCount() const { return runs_.size(); }

private:
    struct Run {
        float low[3];
        float high[3];
        bool alwaysDrawn;
    };

    std::vector<Run> runs_;
    uint32_t startIndex_ = 0;
    uint32_t primitiveCount_ = 0;
};

}  // namespace kestrel::vistaro
