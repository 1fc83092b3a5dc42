// Terrain normals: the theta and phi bytes of every post from the
// elevations of its four neighbours.
//
// The per-post arithmetic is NormalForSlopes, in double precision with the
// simulator's single-precision constants.  TheaterLClass::ComputeNormals (declared in
// core/theater_level.h) drives it over a level: posts of the first and last
// row and column take the flat normal, and slope pairs met often are looked
// up in a table filled by NormalForSlopes itself, so every post gets exactly
// what NormalForSlopes gives for its (a, b).
#pragma once

#include <cstdint>
#include <vector>

#include "formats/terrain_scale.h"

namespace kestrel {

// The single-precision values of 2 pi, pi / 2 and 3279.98, used in double
// precision arithmetic.
inline constexpr double kNormalTwoPi = 6.2831854820251465;
inline constexpr double kNormalHalfPi = 1.5707963705062866;
inline constexpr double kNormalPostSpacingL2 = kLevelTwoPostSpacingFeet;
inline constexpr double kNormalThetaScale = 255.99;
inline constexpr double kNormalPhiTop = 63.99;

struct NormalBytes {
    uint8_t theta = 0;
    uint8_t phi = 0;
    bool operator==(const NormalBytes&) const = default;
};

// What the per-post arithmetic needs of a level and a maximum phi.
struct NormalScale {
    double d = 0.0;                 // twice the post spacing
    double d2 = 0.0;                // d squared
    double maximumPhiRadians = 0.0; // maximum phi / 100.0
};

// Post spacing of level lod in feet: 2^lod x 3279.97998046875 x 0.25 in
// single precision.
float NormalPostSpacing(int32_t lod);

// The scale of level lod with the maximum phi in hundredths of a radian.  A
// maximum phi below 1 is taken as 1 (the tools never pass one; it would
// divide by zero or flip the scale).
NormalScale MakeNormalScale(int32_t lod, int16_t maximumPhi);

// The normal bytes of a post with a = h(i - 1, j) - h(i + 1, j) and
// b = h(i, j - 1) - h(i, j + 1).
NormalBytes NormalForSlopes(int32_t a, int32_t b, const NormalScale& scale);

// The percentage printed after row i of a level of width w:
// ceil(100 i / w) in single precision.
int NormalsProgressPercent(int32_t row, int32_t width);

// The degrees printed beside the maximum phi: ceil of (maximum phi / 100.0)
// x 57.2957763671875 rounded to single precision (52 gives 30, 157 gives 90).
int MaximumPhiDegrees(int16_t maximumPhi);

// NormalForSlopes of every (a, b) with |a| and |b| at most kRange, computed
// once per level: most posts of real terrain fall inside it.
class NormalTable {
public:
    static constexpr int32_t kRange = 96;
    explicit NormalTable(const NormalScale& scale);

    const NormalScale& Scale() const { return scale_; }
    NormalBytes Lookup(int32_t a, int32_t b) const {
        const uint32_t ua = static_cast<uint32_t>(a + kRange);
        const uint32_t ub = static_cast<uint32_t>(b + kRange);
        if (ua <= 2 * kRange && ub <= 2 * kRange) return entries_[ua * kSide + ub];
        return NormalForSlopes(a, b, scale_);
    }

    // The entries, (a + kRange) x kSide + (b + kRange) for each (a, b).
    static constexpr uint32_t kSide = 2 * kRange + 1;
    const NormalBytes* Entries() const { return entries_.data(); }

private:
    NormalScale scale_;
    std::vector<NormalBytes> entries_;
};

// The normals of row `row` of a level of the given width, from its
// elevations (width^2 values); no printing.  ComputeNormals calls it for
// every row.
void ComputeNormalRow(const int16_t* elevations, int32_t width, int32_t row, const NormalTable& table,
                      uint8_t* thetaRow, uint8_t* phiRow);

}  // namespace kestrel
