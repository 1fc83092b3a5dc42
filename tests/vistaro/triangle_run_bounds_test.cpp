/*
 * Checks that TriangleRunBounds leaves out only triangles that cannot be seen, by comparing its
 * ranges with a separate clip test on a small rolling terrain. The helpers build the mesh, lend
 * its arrays as a triangle list and combine camera and projection into one matrix. Build has to
 * succeed on that list before VisibleRanges is asked about a view. Each triangle missing from the
 * ranges must then lie wholly outside the view, while runs with bad indices or vertices must stay
 * in.
 */
#include "vistaro/device/triangle_run_bounds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

#include "vistaro/core/terrain_camera.h"
#include "vistaro/core/terrain_mesh.h"

namespace kestrel::vistaro {
namespace {

constexpr float kSpacing = 100.0f;

// 41 x 41 posts of rolling ground: 3200 triangles, 25 runs.
TerrainMesh RollingMesh() {
    HeightGrid grid;
    grid.gridSide = 41;
    grid.postSpacing = kSpacing;
    // Row by row, i fastest. The heights stay within 300 of zero, so the cast to 16 bits only
    // drops the fraction.
    for (int j = 0; j < 41; ++j)
        for (int i = 0; i < 41; ++i)
            grid.elevations.push_back(static_cast<int16_t>(300.0 * std::sin(i * 0.3) * std::cos(j * 0.2)));
    TerrainMesh mesh;
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns a mesh.
    EXPECT_EQ(BuildTerrainMesh(grid, mesh), kHeightGridOk);
    return mesh;
}

// The spans only point into the mesh, so it must outlive the list and its vectors must not be
// resized meanwhile.
IndexedTriangleList ListOf(const TerrainMesh& mesh) {
    IndexedTriangleList list;
    list.vertices = std::as_bytes(std::span(mesh.vertices));
    list.stride = sizeof(TerrainVertex);
    list.indices = std::as_bytes(std::span(mesh.indices16));
    list.format = IndexFormat::Index16;
    list.primitiveCount = static_cast<uint32_t>(mesh.indices16.size() / 3);
    return list;
}

// World to clip space in one matrix, view first as vectors are rows. The field of view is 45
// degrees, and the far plane at 1.0e6 lies well beyond the 4000-unit grid, so it cuts nothing off.
Matrix4 ViewFrom(Vector3 eye, float yaw, float pitch) {
    CTerrainCamera camera;
    camera.position = eye;
    camera.yaw = yaw;
    camera.pitch = pitch;
    return camera.BuildViewMatrix() * Matrix4::PerspectiveFov(0.7853982f, 4.0f / 3.0f, 1.0f, 1.0e6f);
}

// True when all three corners lie on the outer side of one clip plane, worked
// out in double precision from scratch.
bool WhollyOutside(const TerrainMesh& mesh, const uint16_t* corners, const Matrix4& m) {
    double clip[3][4];
    for (int c = 0; c < 3; ++c) {
        const TerrainVertex& v = mesh.vertices[corners[c]];
        const double p[4] = {v.x, v.y, v.z, 1.0};
        for (int j = 0; j < 4; ++j) {
            clip[c][j] = 0.0;
            for (int i = 0; i < 4; ++i) clip[c][j] += p[i] * m.m[i][j];
        }
    }
    // All three corners must fail the same plane. A triangle with corners beyond different planes
    // may still cross the view, so it does not count as outside. The comparison is strict: a
    // corner exactly on a plane is not outside. With x = -5 and w = 3, x + w = -2 puts a corner
    // beyond the left plane.
    auto allBelow = [&](auto value) { return value(0) < 0.0 && value(1) < 0.0 && value(2) < 0.0; };
    return allBelow([&](int c) { return clip[c][0] + clip[c][3]; }) ||
           allBelow([&](int c) { return clip[c][3] - clip[c][0]; }) ||
           allBelow([&](int c) { return clip[c][1] + clip[c][3]; }) ||
           allBelow([&](int c) { return clip[c][3] - clip[c][1]; }) ||
           allBelow([&](int c) { return clip[c][2]; }) || allBelow([&](int c) { return clip[c][3] - clip[c][2]; });
}

// The end of a range is exclusive. Testing a triangle's first index is enough, since the ranges
// are checked to hold whole triangles.
bool Drawn(const std::vector<IndexRange>& ranges, uint32_t index) {
    for (const IndexRange& range : ranges)
        if (index >= range.firstIndex && index < range.firstIndex + range.indexCount) return true;
    return false;
}

TEST(TriangleRunBounds, LeavesOutOnlyTrianglesWhollyOutsideTheView) {
    const TerrainMesh mesh = RollingMesh();
    TriangleRunBounds bounds;
    ASSERT_TRUE(bounds.Build(ListOf(mesh)));
    EXPECT_EQ(bounds.RunCount(), 25u);

    const float middle = 20 * kSpacing;
    struct View {
        const char* name;
        Matrix4 matrix;
        // Whether whole runs must fall away; from the corner every run of
        // rows crosses the view, so none need to.
        std::optional<bool> somethingLeftOut;
    };
    // The last view must keep everything: from 9000 up, half the view's height covers about 8700 x
    // tan(22.5 degrees) = 3600 at the highest ground, more than the 2000 from the middle to an
    // edge.
    const View views[] = {
        {"start view from the corner", ViewFrom({0, 500, 0}, 0.7853982f, 0), std::nullopt},
        {"over the middle looking north", ViewFrom({middle, 400, middle}, 0, 0), true},
        {"over the middle looking west", ViewFrom({middle, 400, middle}, 4.712389f, 0.3f), true},
        {"low over an edge looking along it", ViewFrom({0, 350, middle}, 0, 0.1f), true},
        {"high above looking down at everything", ViewFrom({middle, 9000, middle}, 0, 1.5707964f), false},
    };
    for (const View& view : views) {
        SCOPED_TRACE(view.name);
        std::vector<IndexRange> ranges;
        bounds.VisibleRanges(view.matrix, ranges);
        int leftOut = 0;
        for (size_t t = 0; t < mesh.indices16.size() / 3; ++t) {
            const auto first = static_cast<uint32_t>(t * 3);
            if (Drawn(ranges, first)) continue;
            ++leftOut;
            EXPECT_TRUE(WhollyOutside(mesh, &mesh.indices16[first], view.matrix)) << "triangle " << t;
        }
        // An empty optional makes no demand on how much is left out; the triangles themselves were
        // still checked above.
        if (view.somethingLeftOut) {
            EXPECT_EQ(leftOut > 0, *view.somethingLeftOut) << leftOut << " triangles left out";
        }
        // In order, whole triangles, neighbours joined.
        for (size_t r = 0; r < ranges.size(); ++r) {
            EXPECT_EQ(ranges[r].firstIndex % 3, 0u);
            EXPECT_EQ(ranges[r].indexCount % 3, 0u);
            EXPECT_GT(ranges[r].indexCount, 0u);
            if (r > 0) {
                // Strictly greater: if a range began just where the previous one ended, the two
                // should have been joined.
                EXPECT_GT(ranges[r].firstIndex, ranges[r - 1].firstIndex + ranges[r - 1].indexCount);
            }
        }
    }

    // Filled beforehand, so the test also shows that VisibleRanges drops what the vector held.
    std::vector<IndexRange> ranges{{0, 3}};
    bounds.VisibleRanges(ViewFrom({middle, 400, -5000}, 3.1415927f, 0), ranges);
    EXPECT_TRUE(ranges.empty()) << "looking away from the grid";
}

TEST(TriangleRunBounds, RunsItCannotMeasureAreAlwaysDrawn) {
    constexpr uint32_t kRunIndices = TriangleRunBounds::kTrianglesPerRun * 3;
    TerrainMesh mesh = RollingMesh();
    // The vertices are numbered 0 to 1680, so 1681 is the first index out of range.
    mesh.indices16[2 * kRunIndices + 4] = 41 * 41;  // in run 2: past the last vertex
    // Taken from the start of run 20, but neighbouring triangles share the vertex, so other runs
    // may be spoilt too.
    const uint16_t broken = mesh.indices16[20 * kRunIndices];
    mesh.vertices[broken].y = std::numeric_limits<float>::quiet_NaN();
    TriangleRunBounds bounds;
    ASSERT_TRUE(bounds.Build(ListOf(mesh)));

    // Looking away from the grid, only those runs remain.
    std::vector<uint32_t> expected{2};
    // Finds the runs that use the NaN vertex. Going upwards keeps expected in the order in which
    // the ranges are returned.
    for (uint32_t run = 0; run < bounds.RunCount(); ++run)
        for (uint32_t i = run * kRunIndices; i < std::min<size_t>((run + 1) * kRunIndices, mesh.indices16.size()); ++i)
            if (mesh.indices16[i] == broken) {
                // Run 2 is already listed and must not appear twice.
                if (expected.back() != run) expected.push_back(run);
                break;
            }
    ASSERT_GE(expected.size(), 2u);
    std::vector<IndexRange> ranges;
    bounds.VisibleRanges(ViewFrom({2000, 400, -5000}, 3.1415927f, 0), ranges);
    std::vector<uint32_t> drawnRuns;
    // Joined runs come back as one range, so step through it a run at a time. This counts on
    // ranges starting at a run's first index.
    for (const IndexRange& range : ranges)
        for (uint32_t i = range.firstIndex; i < range.firstIndex + range.indexCount; i += kRunIndices)
            drawnRuns.push_back(i / kRunIndices);
    EXPECT_EQ(drawnRuns, expected);
}

TEST(TriangleRunBounds, PartOfTheListFromAStartIndexWithABaseVertex) {
    const TerrainMesh mesh = RollingMesh();
    // Indices shifted down by one vertex, drawn with base vertex 1 from the
    // second triangle on: the same triangles as the plain list.
    std::vector<uint32_t> shifted;
    // Index 0 wraps to 4294967295 and names a vertex again only once the base vertex is added in
    // 32-bit arithmetic.
    for (uint16_t index : mesh.indices16) shifted.push_back(index - 1u);
    IndexedTriangleList list = ListOf(mesh);
    list.indices = std::as_bytes(std::span(shifted));
    list.format = IndexFormat::Index32;
    list.baseVertex = 1;
    list.startIndex = 3;
    // One triangle is skipped at the front, so the count must drop by one or the list would run
    // past the indices.
    list.primitiveCount -= 1;
    TriangleRunBounds bounds;
    ASSERT_TRUE(bounds.Build(list));

    const Matrix4 view = ViewFrom({0, 500, 0}, 0.7853982f, 0);
    std::vector<IndexRange> ranges;
    bounds.VisibleRanges(view, ranges);
    ASSERT_FALSE(ranges.empty());
    // Ranges count from the start of the index buffer, not from startIndex, so none may begin
    // before 3.
    EXPECT_GE(ranges.front().firstIndex, 3u);
    EXPECT_LE(ranges.back().firstIndex + ranges.back().indexCount, mesh.indices16.size());
    for (uint32_t first = 3; first < mesh.indices16.size(); first += 3)
        if (!Drawn(ranges, first)) {
            EXPECT_TRUE(WhollyOutside(mesh, &mesh.indices16[first], view)) << first / 3;
        }

    list.primitiveCount += 1;  // one triangle more than the indices hold
    EXPECT_FALSE(bounds.Build(list));
    // Restored first, so that the zero stride is the only reason left to refuse.
    list.primitiveCount -= 1;
    list.stride = 0;
    EXPECT_FALSE(bounds.Build(list));
}

}  // namespace
}  // namespace kestrel::vistaro
