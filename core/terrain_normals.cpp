/*
 * Turns elevations into a normal for each post, stored as two bytes: theta, the direction around
 * the vertical, and phi, the tilt away from it. ComputeNormals builds the scale and a lookup table
 * once, then handles bands of rows through ComputeNormalRow. Bands share the table and elevations
 * read-only and write only their own rows, so they need no locks. Posts on the edge of the level
 * lack a neighbour and get the flat normal.
 */
#include "core/terrain_normals.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/run_context.h"
#include "core/progress.h"
#include "core/theater_level.h"

namespace kestrel {

float NormalPostSpacing(int32_t lod) {
    const float levelFactor = std::ldexp(1.0f, lod);
    // Level 2 gives 4 x 0.25 = 1 times the base spacing, level 0 a quarter of it and level 4 four
    // times.
    return static_cast<float>(static_cast<double>(levelFactor) * kNormalPostSpacingL2 * 0.25);
}

NormalScale MakeNormalScale(int32_t lod, int16_t maximumPhi) {
    NormalScale scale;
    // Twice the spacing, because each height difference is taken between the two neighbours of a
    // post, which lie two posts apart.
    scale.d = 2.0 * static_cast<double>(NormalPostSpacing(lod));
    scale.d2 = scale.d * scale.d;
    // maximumPhi is in hundredths of a radian. Raising it to at least 1 keeps the later division
    // away from zero and negative values.
    scale.maximumPhiRadians = static_cast<double>(std::max<int16_t>(maximumPhi, 1)) / 100.0;
    return scale;
}

// Scales the vector (a, b, d) to length one and expresses it as two angles. The root cannot be
// zero as long as the spacing is positive, even on flat ground.
NormalBytes NormalForSlopes(int32_t a, int32_t b, const NormalScale& scale) {
    const double ad = static_cast<double>(a);
    const double bd = static_cast<double>(b);
    const double t = 1.0 / std::sqrt(ad * ad + bd * bd + scale.d2);
    const double na = ad * t;
    const double nb = bd * t;
    const double nz = scale.d * t;

    // Rounding can push nz slightly above 1, for which acos would return NaN.
    const double phi = std::acos(std::min(nz, 1.0));
    double theta;
    if (std::fabs(na) < 1e-6) {
        // With almost no slope along a, theta is a quarter turn or three quarters. Flat ground has
        // nb = 0 and so gets the quarter turn, where atan2 would give 0.
        theta = nb >= 0.0 ? kNormalHalfPi : -kNormalHalfPi + kNormalTwoPi;
    } else {
        theta = std::atan2(nb, na);
        // atan2 gives angles from -pi to pi; the negative ones move up a full turn, so a = 1 and b
        // = -1 becomes 7/4 pi.
        if (theta < 0.0) theta += kNormalTwoPi;
    }

    double p = phi * kNormalPhiTop / scale.maximumPhiRadians;
    // Slopes steeper than the maximum share the top value. With a maximum of 1 radian, a tilt of
    // 0.5 gives half of kNormalPhiTop and a tilt of 1.2 is cut to it.
    if (p > kNormalPhiTop) p = kNormalPhiTop;
    NormalBytes bytes;
    bytes.theta = static_cast<uint8_t>(static_cast<int>(std::floor(theta * kNormalThetaScale / kNormalTwoPi)));
    bytes.phi = static_cast<uint8_t>(static_cast<int>(std::floor(p)));
    return bytes;
}

// Divides by width, not width - 1, so the last of 16 rows reports 94 and the last of 256 rounds up
// to 100.
int NormalsProgressPercent(int32_t row, int32_t width) { return ProgressPercent(row, width); }

int MaximumPhiDegrees(int16_t maximumPhi) {
    const double radians = static_cast<double>(maximumPhi) / 100.0;
    // Rounds up to whole degrees: 157 is 1.57 radians, about 89.95 degrees, and gives 90.
    return static_cast<int>(std::ceil(static_cast<float>(radians * 57.2957763671875)));
}

NormalTable::NormalTable(const NormalScale& scale) : scale_(scale), entries_(kSide * kSide) {
    for (int32_t a = -kRange; a <= kRange; ++a) {
        for (int32_t b = -kRange; b <= kRange; ++b) {
            // The a difference selects the row and b the column, both shifted to start at 0. The
            // SIMD code in ComputeNormalRow works out the same index itself, so the two must
            // change together.
            entries_[static_cast<uint32_t>(a + kRange) * kSide + static_cast<uint32_t>(b + kRange)] =
                NormalForSlopes(a, b, scale_);
        }
    }
}

// elevations points to the start of the whole level, while thetaRow and phiRow point to the start
// of this row's output.
void ComputeNormalRow(const int16_t* elevations, int32_t width, int32_t row, const NormalTable& table,
                      uint8_t* thetaRow, uint8_t* phiRow) {
    const NormalBytes flat = table.Lookup(0, 0);
    if (row <= 0 || row >= width - 1) {
        std::fill(thetaRow, thetaRow + width, flat.theta);
        std::fill(phiRow, phiRow + width, flat.phi);
        return;
    }
    const size_t w = static_cast<size_t>(width);
    const int16_t* below = elevations + (static_cast<size_t>(row) - 1) * w;  // row i - 1
    const int16_t* here = below + w;
    const int16_t* above = here + w;  // row i + 1
    thetaRow[0] = flat.theta;
    phiRow[0] = flat.phi;
    int32_t j = 1;
#if defined(__SSE2__)
    // Eight posts at a time: their differences and table indices in SIMD
    // lanes, then one table load per post.  A group with a difference
    // outside the table goes through Lookup below.  The saturating
    // subtraction keeps a difference that is out of range out of range.
    const NormalBytes* entries = table.Entries();
    const __m128i range = _mm_set1_epi16(NormalTable::kRange);
    const __m128i last = _mm_set1_epi16(2 * NormalTable::kRange);
    const __m128i side = _mm_set1_epi16(static_cast<int16_t>(NormalTable::kSide));
    const __m128i lowBytes = _mm_set1_epi16(0xff);
    alignas(16) uint16_t indices[8];
    // The right-hand neighbours reach up to j + 8, which this bound keeps inside the row. A width
    // of 20 handles posts 1 to 16 here and leaves 17 and 18 to the loop below.
    for (; j + 8 <= width - 1; j += 8) {
        const auto load = [](const int16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
        // a + kRange and b + kRange, as unsigned 16-bit values.
        const __m128i ua = _mm_add_epi16(_mm_subs_epi16(load(below + j), load(above + j)), range);
        const __m128i ub = _mm_add_epi16(_mm_subs_epi16(load(here + j - 1), load(here + j + 1)), range);
        // Leaves zero only where both values are at most 2 x kRange. A difference below -kRange
        // turns into a large unsigned value, so one test catches both ends.
        const __m128i beyond = _mm_or_si128(_mm_subs_epu16(ua, last), _mm_subs_epu16(ub, last));
        // A single post out of range sends all eight through Lookup, with differences taken in 32
        // bits and so not saturated.
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(beyond, _mm_setzero_si128())) != 0xffff) {
            for (int32_t i = j; i < j + 8; ++i) {
                const NormalBytes bytes = table.Lookup(static_cast<int32_t>(below[i]) - static_cast<int32_t>(above[i]),
                                                       static_cast<int32_t>(here[i - 1]) - static_cast<int32_t>(here[i + 1]));
                thetaRow[i] = bytes.theta;
                phiRow[i] = bytes.phi;
            }
            continue;
        }
        // At most 192 x 193 + 192 = 37248: fits in 16 bits.
        _mm_store_si128(reinterpret_cast<__m128i*>(indices), _mm_add_epi16(_mm_mullo_epi16(ua, side), ub));
        // Each entry's two bytes as one little-endian 16-bit lane: theta low,
        // phi high.
        static_assert(sizeof(NormalBytes) == 2 && offsetof(NormalBytes, theta) == 0);
        __m128i pairs = _mm_setzero_si128();
        const auto entry = [entries](uint16_t index) {
            uint16_t bytes;
            std::memcpy(&bytes, entries + index, sizeof bytes);
            return static_cast<int>(bytes);
        };
        // The lane number must be a compile-time constant, so the eight inserts are written out.
        pairs = _mm_insert_epi16(pairs, entry(indices[0]), 0);
        pairs = _mm_insert_epi16(pairs, entry(indices[1]), 1);
        pairs = _mm_insert_epi16(pairs, entry(indices[2]), 2);
        pairs = _mm_insert_epi16(pairs, entry(indices[3]), 3);
        pairs = _mm_insert_epi16(pairs, entry(indices[4]), 4);
        pairs = _mm_insert_epi16(pairs, entry(indices[5]), 5);
        pairs = _mm_insert_epi16(pairs, entry(indices[6]), 6);
        pairs = _mm_insert_epi16(pairs, entry(indices[7]), 7);
        // Packing clamps each lane to 0 to 255; after the mask no lane exceeds 255, so the bytes
        // pass unchanged.
        const __m128i thetas = _mm_packus_epi16(_mm_and_si128(pairs, lowBytes), _mm_setzero_si128());
        const __m128i phis = _mm_packus_epi16(_mm_srli_epi16(pairs, 8), _mm_setzero_si128());
        // Stores only the low eight bytes, so the edge post at the end of the row is not touched.
        _mm_storel_epi64(reinterpret_cast<__m128i*>(thetaRow + j), thetas);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(phiRow + j), phis);
    }
#endif
    // Takes the posts left over from the groups of eight, or the whole interior of the row where
    // SSE2 is not available.
    for (; j < width - 1; ++j) {
        const int32_t a = static_cast<int32_t>(below[j]) - static_cast<int32_t>(above[j]);
        const int32_t b = static_cast<int32_t>(here[j - 1]) - static_cast<int32_t>(here[j + 1]);
        const NormalBytes bytes = table.Lookup(a, b);
        thetaRow[j] = bytes.theta;
        phiRow[j] = bytes.phi;
    }
    thetaRow[width - 1] = flat.theta;
    phiRow[width - 1] = flat.phi;
}

// The level must be loaded or allocated.  Sets `modified`.
int TheaterLClass::ComputeNormals(int16_t maximumPhi, const RunContext& run) {
    const int32_t w = mapWidth;
    if (w > 0 && elevations.size() >= PostCount() && normalTheta.size() >= PostCount() &&
        normalPhi.size() >= PostCount()) {
        try {
            // Built before any band starts, because its entries depend on this level's spacing and
            // on maximumPhi.
            const NormalTable table(MakeNormalScale(lod, maximumPhi));
            RunRowBands(
                run, w,
                [&](int32_t firstRow, int32_t endRow) {
                    for (int32_t i = firstRow; i < endRow; ++i) {
                        const size_t first = PostIndex(i, 0);
                        ComputeNormalRow(elevations.data(), w, i, table, normalTheta.data() + first,
                                         normalPhi.data() + first);
                    }
                },
                [w, &run](int32_t i) { run.Progress(NormalsProgressPercent(i, w)); });
        } catch (const std::bad_alloc&) {
            // The table is a few hundred kilobytes; without it nothing is
            // changed.
            return 0;
        }
    }
    run.Report(ReportRole::kDone, "Done\n");
    modified = true;
    return 0;
}

}  // namespace kestrel
