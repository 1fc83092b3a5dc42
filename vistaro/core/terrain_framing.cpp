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

// The filling view is solved in double precision: the planes meet at
// shallow angles, and the eye then lands on the posts it must touch.
struct Direction {
    double x = 0.0, y = 0.0, z = 0.0;
};

Direction Towards(Vector3 v) { return {v.x, v.y, v.z}; }
Direction Combine(Direction a, double k, Direction b) { return {a.x + k * b.x, a.y + k * b.y, a.z + k * b.z}; }
Direction Negated(Direction a) { return {-a.x, -a.y, -a.z}; }
double Along(Direction a, Direction b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double Along(Direction a, const TerrainVertex& post) { return a.x * post.x + a.y * post.y + a.z * post.z; }
double Determinant(Direction a, Direction b, Direction c) {
    return a.x * (b.y * c.z - b.z * c.y) - a.y * (b.x * c.z - b.z * c.x) + a.z * (b.x * c.y - b.y * c.x);
}

// The picture's four edges seen from the eye as planes through it, by their
// outward normals: a point p is inside an edge n where p . n <= eye . n.
struct PictureEdges {
    Direction left, right, bottom, top;
};

// How far out each edge's plane must lie: the largest p . n over the posts.
struct Reach {
    double left = -HUGE_VAL, right = -HUGE_VAL, bottom = -HUGE_VAL, top = -HUGE_VAL;
};

struct Fit {
    Direction eye;
    double room = 0.0;  // how far inside the top edge the farthest post is; < 0: it is outside
};

class FillingSolver {
public:
    FillingSolver(std::span<const TerrainVertex> posts, float yaw, float aspect, float fieldOfViewY, float topClear)
        : posts_(posts), yaw_(yaw) {
        tanY_ = std::tan(static_cast<double>(fieldOfViewY) / 2.0);
        tanX_ = tanY_ * aspect;
        tanTop_ = tanY_ * (1.0 - 2.0 * std::clamp(static_cast<double>(topClear), 0.0, 0.5));
    }

    // The eye whose left, right and bottom edges touch the posts.
    Fit FitWidth(float pitch) const {
        const PictureEdges edges = EdgesFor(pitch);
        const Reach reach = ReachOf(edges);
        Fit fit;
        fit.eye = Meet(edges.left, reach.left, edges.right, reach.right, edges.bottom, reach.bottom);
        fit.room = Along(fit.eye, edges.top) - reach.top;
        return fit;
    }

    // The eye whose bottom and top edges touch the posts, with as much room
    // on the left as on the right.
    Direction FitHeight(float pitch) const {
        const PictureEdges edges = EdgesFor(pitch);
        const Reach reach = ReachOf(edges);
        return Meet(edges.bottom, reach.bottom, edges.top, reach.top, Combine(edges.left, -1.0, edges.right),
                    reach.left - reach.right);
    }

    CameraPlacement Placement(Direction eye, float pitch) const {
        CameraPlacement placement;
        placement.position = {static_cast<float>(eye.x), static_cast<float>(eye.y), static_cast<float>(eye.z)};
        placement.yaw = yaw_;
        placement.pitch = pitch;
        return placement;
    }

private:
    PictureEdges EdgesFor(float pitch) const {
        CTerrainCamera oriented;
        oriented.yaw = yaw_;
        oriented.pitch = pitch;
        oriented.BuildViewMatrix();
        const Direction right = Towards(oriented.right), up = Towards(oriented.up), look = Towards(oriented.look);
        return {Combine(Negated(right), -tanX_, look), Combine(right, -tanX_, look), Combine(Negated(up), -tanY_, look),
                Combine(up, -tanTop_, look)};
    }

    Reach ReachOf(const PictureEdges& edges) const {
        Reach reach;
        for (const TerrainVertex& post : posts_) {
            reach.left = std::max(reach.left, Along(edges.left, post));
            reach.right = std::max(reach.right, Along(edges.right, post));
            reach.bottom = std::max(reach.bottom, Along(edges.bottom, post));
            reach.top = std::max(reach.top, Along(edges.top, post));
        }
        return reach;
    }

    // The point e with e . a = da, e . b = db and e . c = dc (Cramer's rule).
    static Direction Meet(Direction a, double da, Direction b, double db, Direction c, double dc) {
        const double d = Determinant(a, b, c);
        return {Determinant({da, a.y, a.z}, {db, b.y, b.z}, {dc, c.y, c.z}) / d,
                Determinant({a.x, da, a.z}, {b.x, db, b.z}, {c.x, dc, c.z}) / d,
                Determinant({a.x, a.y, da}, {b.x, b.y, db}, {c.x, c.y, dc}) / d};
    }

    std::span<const TerrainVertex> posts_;
    float yaw_;
    double tanX_ = 0.0, tanY_ = 0.0, tanTop_ = 0.0;
};

// Halvings of the pitch range: finer than a float's step near 1 radian is
// of no use.
constexpr int kFillingSteps = 22;

}  // namespace

bool WithinCameraBounds(Vector3 p, const CTerrainCamera& bounds) {
    return p.x >= bounds.minX && p.x <= bounds.maxX && p.z >= bounds.minZ && p.z <= bounds.maxZ;
}

CameraPlacement FrameGridFilling(std::span<const TerrainVertex> posts, float yaw, float aspect, float fieldOfViewY,
                                 float topClear) {
    const FillingSolver solver(posts, yaw, aspect, fieldOfViewY, topClear);
    const Fit steepest = solver.FitWidth(kFillingPitchMost);
    if (steepest.room >= 0.0) return solver.Placement(steepest.eye, kFillingPitchMost);
    Fit fits = solver.FitWidth(kFillingPitchLeast);
    if (fits.room < 0.0) return solver.Placement(solver.FitHeight(kFillingPitchLeast), kFillingPitchLeast);
    // A steeper view makes the grid taller in the picture: halve the range
    // between a pitch that fits and one that does not.
    float fitting = kFillingPitchLeast, tooSteep = kFillingPitchMost;
    for (int step = 0; step < kFillingSteps; ++step) {
        const float pitch = (fitting + tooSteep) / 2.0f;
        const Fit fit = solver.FitWidth(pitch);
        if (fit.room >= 0.0) {
            fitting = pitch;
            fits = fit;
        } else {
            tooSteep = pitch;
        }
    }
    return solver.Placement(fits.eye, fitting);
}

CameraPlacement FrameGrid(const GridBox& box, float yaw, float aspect, float fieldOfViewY,
                          const CTerrainCamera& bounds) {
    for (float pitch = kFramingPitch; pitch < kStraightDown; pitch += kSteeperStep) {
        const CameraPlacement placement = FrameAt(box, yaw, pitch, aspect, fieldOfViewY);
        if (WithinCameraBounds(placement.position, bounds)) return placement;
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
