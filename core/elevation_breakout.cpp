#include "core/elevation_breakout.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <type_traits>
#include <mutex>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define KESTREL_BREAKOUT_AVX2 1
#endif

#include "core/run_context.h"
#include "core/progress.h"
#include "core/theater_level.h"

namespace kestrel {
namespace {

// The stored 16-bit elevation of an integer result: its low 16 bits.
int16_t LowBits(int value) { return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(value))); }

int CeilToInt(float value) { return static_cast<int>(std::ceil(value)); }

// The three methods as accumulation policies over a float accumulator and,
// where the method needs it (kTotals), the exact sum of the run.  The
// maximum keeps whole numbers in the float, which holds every 16-bit value
// exactly, so its comparisons are the signed 16-bit ones.
struct RmsPolicy {
    static constexpr bool kTotals = true;
    static float Start() { return 0.0f; }
    static float Add(float sum, int16_t value) { return AddElevationSquare(sum, value); }
    static int Finish(float sum, int64_t total, int count) { return FinishElevationRms(sum, count, total < 0); }
};
struct MeanPolicy {
    static constexpr bool kTotals = false;
    static float Start() { return 0.0f; }
    static float Add(float sum, int16_t value) { return AddElevation(sum, value); }
    static int Finish(float sum, int64_t, int count) { return FinishElevationMean(sum, count); }
};
struct MaxPolicy {
    static constexpr bool kTotals = false;
    static float Start() { return static_cast<float>(kElevationMaxFloor); }
    static float Add(float largest, int16_t value) {
        const float v = static_cast<float>(value);
        return v > largest ? v : largest;
    }
    static int Finish(float largest, int64_t, int) { return static_cast<int>(largest); }
};

// The row loops keep each post's exact sum in 32 bits: enough for runs of
// up to 256 x 256 values (2^16 values of at most 2^15 in magnitude).  The
// tools' squares are at most 32 x 32; wider ones go post by post.
constexpr int32_t kWidestSquareOfRowLoops = 256;

template <class Policy>
int RunOf(std::span<const int16_t> run) {
    float accumulator = Policy::Start();
    int64_t total = 0;
    for (const int16_t value : run) {
        accumulator = Policy::Add(accumulator, value);
        if constexpr (Policy::kTotals) total += value;
    }
    return Policy::Finish(accumulator, total, static_cast<int>(run.size()));
}

// Each post on its own, its run in order: for squares too wide for the row
// loops' 32-bit sums.
template <class Policy>
void BreakOutRowPostByPost(const int16_t* grid, int32_t gridWidth, int32_t width, int32_t k, int32_t levelRowIndex,
                           int16_t* levelRow) {
    const size_t step = static_cast<size_t>(k);
    const size_t firstRow = static_cast<size_t>(levelRowIndex) * step;
    for (int32_t j = 0; j < width; ++j) {
        float accumulator = Policy::Start();
        int64_t total = 0;
        for (int32_t r = 0; r < k; ++r) {
            const int16_t* values =
                grid + (firstRow + static_cast<size_t>(r)) * static_cast<size_t>(gridWidth) + static_cast<size_t>(j) * step;
            for (int32_t c = 0; c < k; ++c) {
                accumulator = Policy::Add(accumulator, values[c]);
                if constexpr (Policy::kTotals) total += values[c];
            }
        }
        levelRow[j] = LowBits(Policy::Finish(accumulator, total, k * k));
    }
}

// For every level post j of the row, the additions come in the order of its
// run (grid rows upward, each row from its left column), but the loop runs
// across the posts innermost so that their independent sums overlap.
template <class Policy>
void BreakOutRow(const int16_t* grid, int32_t gridWidth, int32_t width, int32_t k, int32_t levelRowIndex,
                 float* accumulators, int32_t* totals, int16_t* levelRow) {
    std::fill(accumulators, accumulators + width, Policy::Start());
    if constexpr (Policy::kTotals) std::fill(totals, totals + width, 0);
    const size_t firstRow = static_cast<size_t>(levelRowIndex) * static_cast<size_t>(k);
    for (int32_t r = 0; r < k; ++r) {
        const int16_t* gridRow = grid + (firstRow + static_cast<size_t>(r)) * static_cast<size_t>(gridWidth);
        for (int32_t c = 0; c < k; ++c) {
            const int16_t* column = gridRow + c;
            for (int32_t j = 0; j < width; ++j) {
                const int16_t value = column[static_cast<size_t>(j) * static_cast<size_t>(k)];
                accumulators[j] = Policy::Add(accumulators[j], value);
                if constexpr (Policy::kTotals) totals[j] += value;
            }
        }
    }
    const int count = k * k;
    for (int32_t j = 0; j < width; ++j) {
        levelRow[j] = LowBits(Policy::Finish(accumulators[j], Policy::kTotals ? totals[j] : 0, count));
    }
}

#if defined(__SSE2__)
// The same loop with four posts per step in SIMD lanes (SSE2 is part of
// every x86-64 processor).  Each lane does exactly the scalar step: the root
// mean square adds the exact square in double precision and rounds to
// single; the mean adds in single precision, which rounds the exact sum of a
// whole-number float and a 16-bit value once, just as the double-precision
// step does.

// The four 32-bit words whose halves hold the values of posts j .. j + 3 in
// column c: the word starting at the value for c = 0 (low half) and the word
// ending at it otherwise (high half), so no word reaches past the post's own
// run and hence past the grid.  For k = 2 the four words are adjacent.
inline __m128i LoadWord(const int16_t* first) {
    int32_t word;
    std::memcpy(&word, first, sizeof word);
    return _mm_cvtsi32_si128(word);
}
template <bool kAdjacent>
inline __m128i GatherFourWords(const int16_t* first, size_t k) {
    if constexpr (kAdjacent) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(first));
    } else {
        const __m128i low = _mm_unpacklo_epi32(LoadWord(first), LoadWord(first + k));
        return _mm_unpacklo_epi64(low, _mm_unpacklo_epi32(LoadWord(first + 2 * k), LoadWord(first + 3 * k)));
    }
}

struct RmsLanes {
    static void Add(float* sums, int32_t* totals, __m128i words, bool high) {
        // (v, 0) . (v, 0) = v^2 for the signed 16-bit v: at most 2^30.
        const __m128i values = high ? _mm_srli_epi32(words, 16) : _mm_and_si128(words, _mm_set1_epi32(0xffff));
        const __m128i squares = _mm_madd_epi16(values, values);
        // (v, 0) . (1, 0) = v, sign-extended: the exact sums.
        const __m128i total = _mm_loadu_si128(reinterpret_cast<const __m128i*>(totals));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(totals),
                         _mm_add_epi32(total, _mm_madd_epi16(values, _mm_set1_epi32(1))));
        const __m128 before = _mm_loadu_ps(sums);
        const __m128d low = _mm_add_pd(_mm_cvtps_pd(before), _mm_cvtepi32_pd(squares));
        const __m128d upper = _mm_add_pd(_mm_cvtps_pd(_mm_movehl_ps(before, before)),
                                         _mm_cvtepi32_pd(_mm_shuffle_epi32(squares, _MM_SHUFFLE(3, 2, 3, 2))));
        _mm_storeu_ps(sums, _mm_movelh_ps(_mm_cvtpd_ps(low), _mm_cvtpd_ps(upper)));
    }
};
struct MeanLanes {
    static void Add(float* sums, int32_t*, __m128i words, bool high) {
        const __m128i values = high ? _mm_srai_epi32(words, 16) : _mm_srai_epi32(_mm_slli_epi32(words, 16), 16);
        _mm_storeu_ps(sums, _mm_add_ps(_mm_loadu_ps(sums), _mm_cvtepi32_ps(values)));
    }
};

// The finishing step of eight posts at a time: the single-precision
// quotient (and, for the root mean square, its square root, both correctly
// rounded like the scalar divss and sqrtss), rounded up to an integer (the
// root mean square's then negated where the post's exact sum is below
// zero), whose low 16 bits are stored.  Every quotient lies within
// +-2^15 + 1.
template <bool kRms>
void FinishRowLanes(const float* sums, const int32_t* totals, int32_t width, int count, int16_t* levelRow) {
    const __m128 divisor = _mm_set1_ps(static_cast<float>(count));
    // Captured by default: the mean never reads totals, and naming it would be an unused capture.
    const auto finishFour = [=](int32_t first) {
        __m128 value = _mm_div_ps(_mm_loadu_ps(sums + first), divisor);
        if constexpr (kRms) value = _mm_sqrt_ps(value);
        const __m128i truncated = _mm_cvttps_epi32(value);  // toward zero
        // Up by one where truncation went down (the mask is -1 there).
        const __m128i up = _mm_castps_si128(_mm_cmplt_ps(_mm_cvtepi32_ps(truncated), value));
        __m128i ceiling = _mm_sub_epi32(truncated, up);
        if constexpr (kRms) {
            // -1 where the sum is below zero: (x ^ -1) - -1 = -x.
            const __m128i below = _mm_srai_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(totals + first)), 31);
            ceiling = _mm_sub_epi32(_mm_xor_si128(ceiling, below), below);
        }
        return _mm_srai_epi32(_mm_slli_epi32(ceiling, 16), 16);  // low 16 bits, sign-extended
    };
    int32_t j = 0;
    for (; j + 8 <= width; j += 8) {
        const __m128i packed = _mm_packs_epi32(finishFour(j), finishFour(j + 4));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(levelRow + j), packed);
    }
    for (; j < width; ++j) {
        levelRow[j] =
            LowBits(kRms ? FinishElevationRms(sums[j], count, totals[j] < 0) : FinishElevationMean(sums[j], count));
    }
}

template <class Policy, class Lanes, bool kAdjacent>
void BreakOutRowLanes(const int16_t* grid, int32_t gridWidth, int32_t width, int32_t k, int32_t levelRowIndex,
                      float* accumulators, int32_t* totals, int16_t* levelRow) {
    std::fill(accumulators, accumulators + width, Policy::Start());
    if constexpr (Policy::kTotals) std::fill(totals, totals + width, 0);
    const size_t step = static_cast<size_t>(k);
    const int32_t laneWidth = width - width % 4;
    const size_t firstRow = static_cast<size_t>(levelRowIndex) * step;
    for (int32_t r = 0; r < k; ++r) {
        const int16_t* gridRow = grid + (firstRow + static_cast<size_t>(r)) * static_cast<size_t>(gridWidth);
        for (int32_t c = 0; c < k; ++c) {
            const int16_t* column = gridRow + c;
            const bool high = c > 0;
            const int16_t* words = high ? column - 1 : column;
            int32_t j = 0;
            for (; j < laneWidth; j += 4) {
                Lanes::Add(accumulators + j, totals + j,
                           GatherFourWords<kAdjacent>(words + static_cast<size_t>(j) * step, step), high);
            }
            for (; j < width; ++j) {
                const int16_t value = column[static_cast<size_t>(j) * step];
                accumulators[j] = Policy::Add(accumulators[j], value);
                if constexpr (Policy::kTotals) totals[j] += value;
            }
        }
    }
    FinishRowLanes<std::is_same_v<Policy, RmsPolicy>>(accumulators, totals, width, k * k, levelRow);
}

#if defined(KESTREL_BREAKOUT_AVX2)
// Eight posts at a time where the processor has AVX2 (checked at run time),
// for the widths the tools use (k = 2, 4 or a multiple of 8).  Instead of
// gathering one value per post, whole stretches of the posts' runs are
// loaded and transposed in registers, so that word vector w holds the 32-bit
// word w of the stretch of each of the eight posts in order: column 2w in
// its low half and column 2w + 1 in its high half.  Every load lies inside
// the posts' own runs.  (Gather instructions are avoided: they are slow on
// processors with the gather data sampling mitigation.)
#define KESTREL_AVX2 __attribute__((target("avx2")))

// Four words of post j + post in the low half, of post j + post + 4 in the
// high half.
KESTREL_AVX2 inline __m256i LoadPostPair(const int16_t* first, size_t k, size_t post) {
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first + post * k));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first + (post + 4) * k));
    return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
}

// kWords words (2 x kWords columns) of posts j .. j + 7, from `first`, the
// start of post j's stretch; runs are k values apart.
template <int kWords>
KESTREL_AVX2 inline void LoadWordVectors(const int16_t* first, size_t k, __m256i* words) {
    if constexpr (kWords == 1) {  // k = 2: the eight words are adjacent
        words[0] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(first));
    } else if constexpr (kWords == 2) {  // k = 4: posts j .. j + 3, then j + 4 .. j + 7
        const __m256 a = _mm256_loadu_ps(reinterpret_cast<const float*>(first));
        const __m256 b = _mm256_loadu_ps(reinterpret_cast<const float*>(first + 16));
        // Even (odd) words, in 64-bit pairs of posts 0 1 4 5 2 3 6 7, put in order.
        words[0] = _mm256_permute4x64_epi64(_mm256_castps_si256(_mm256_shuffle_ps(a, b, 0x88)), 0xd8);
        words[1] = _mm256_permute4x64_epi64(_mm256_castps_si256(_mm256_shuffle_ps(a, b, 0xdd)), 0xd8);
    } else {  // four words of each post: a 4 x 4 transpose in each half
        const __m256i p0 = LoadPostPair(first, k, 0), p1 = LoadPostPair(first, k, 1);
        const __m256i p2 = LoadPostPair(first, k, 2), p3 = LoadPostPair(first, k, 3);
        const __m256i t0 = _mm256_unpacklo_epi32(p0, p1), t1 = _mm256_unpacklo_epi32(p2, p3);
        const __m256i t2 = _mm256_unpackhi_epi32(p0, p1), t3 = _mm256_unpackhi_epi32(p2, p3);
        words[0] = _mm256_unpacklo_epi64(t0, t1);
        words[1] = _mm256_unpackhi_epi64(t0, t1);
        words[2] = _mm256_unpacklo_epi64(t2, t3);
        words[3] = _mm256_unpackhi_epi64(t2, t3);
    }
}

// One root-mean-square step of eight posts held as two halves in double
// precision: the exact square added, the sum rounded to single precision.
KESTREL_AVX2 inline __m256d RoundToSingle(__m256d sum) { return _mm256_cvtps_pd(_mm256_cvtpd_ps(sum)); }
KESTREL_AVX2 inline void AddSquares(__m256d& low, __m256d& high, __m256i values) {
    // (v, 0) . (v, 0) = v^2 for the signed 16-bit v: at most 2^30.
    const __m256i squares = _mm256_madd_epi16(values, values);
    low = RoundToSingle(_mm256_add_pd(low, _mm256_cvtepi32_pd(_mm256_castsi256_si128(squares))));
    high = RoundToSingle(_mm256_add_pd(high, _mm256_cvtepi32_pd(_mm256_extracti128_si256(squares, 1))));
}

template <class Policy, int kWords>
KESTREL_AVX2 void BreakOutRowAvx2(const int16_t* grid, int32_t gridWidth, int32_t width, int32_t k, int32_t levelRowIndex,
                                  float* accumulators, int32_t* totals, int16_t* levelRow) {
    constexpr bool kRms = std::is_same_v<Policy, RmsPolicy>;
    constexpr int32_t kColumns = 2 * kWords;
    std::fill(accumulators, accumulators + width, Policy::Start());
    if constexpr (Policy::kTotals) std::fill(totals, totals + width, 0);
    const size_t step = static_cast<size_t>(k);
    const int32_t groupWidth = width - width % 8;
    const size_t firstRow = static_cast<size_t>(levelRowIndex) * step;
    const __m256i lowHalves = _mm256_set1_epi32(0xffff);
    const __m256i ones = _mm256_set1_epi16(1);
    for (int32_t r = 0; r < k; ++r) {
        const int16_t* gridRow = grid + (firstRow + static_cast<size_t>(r)) * static_cast<size_t>(gridWidth);
        for (int32_t stretch = 0; stretch < k; stretch += kColumns) {
            for (int32_t j = 0; j < groupWidth; j += 8) {
                __m256i words[kWords];
                LoadWordVectors<kWords>(gridRow + static_cast<size_t>(j) * step + stretch, step, words);
                float* sums = accumulators + j;
                if constexpr (kRms) {
                    const __m256 before = _mm256_loadu_ps(sums);
                    __m256d low = _mm256_cvtps_pd(_mm256_castps256_ps128(before));
                    __m256d high = _mm256_cvtps_pd(_mm256_extractf128_ps(before, 1));
                    __m256i* totalsOfGroup = reinterpret_cast<__m256i*>(totals + j);
                    __m256i total = _mm256_loadu_si256(totalsOfGroup);
                    for (int w = 0; w < kWords; ++w) {
                        AddSquares(low, high, _mm256_and_si256(words[w], lowHalves));
                        AddSquares(low, high, _mm256_srli_epi32(words[w], 16));
                        // (a, b) . (1, 1) = a + b: the exact sums of the two columns.
                        total = _mm256_add_epi32(total, _mm256_madd_epi16(words[w], ones));
                    }
                    _mm256_storeu_ps(sums, _mm256_set_m128(_mm256_cvtpd_ps(high), _mm256_cvtpd_ps(low)));
                    _mm256_storeu_si256(totalsOfGroup, total);
                } else {
                    // Single-precision additions: see the SSE2 lanes.
                    __m256 sum = _mm256_loadu_ps(sums);
                    for (int w = 0; w < kWords; ++w) {
                        sum = _mm256_add_ps(sum, _mm256_cvtepi32_ps(_mm256_srai_epi32(_mm256_slli_epi32(words[w], 16), 16)));
                        sum = _mm256_add_ps(sum, _mm256_cvtepi32_ps(_mm256_srai_epi32(words[w], 16)));
                    }
                    _mm256_storeu_ps(sums, sum);
                }
            }
            for (int32_t j = groupWidth; j < width; ++j) {
                const int16_t* values = gridRow + static_cast<size_t>(j) * step + stretch;
                for (int32_t c = 0; c < kColumns; ++c) {
                    accumulators[j] = Policy::Add(accumulators[j], values[c]);
                    if constexpr (Policy::kTotals) totals[j] += values[c];
                }
            }
        }
    }
    FinishRowLanes<kRms>(accumulators, totals, width, k * k, levelRow);
}

bool ProcessorHasAvx2() {
    static const bool hasAvx2 = __builtin_cpu_supports("avx2");
    return hasAvx2;
}

// False where k is not one the transposes handle.
template <class Policy>
bool BreakOutRowWithAvx2(const int16_t* grid, int32_t gridWidth, int32_t width, int32_t k, int32_t levelRowIndex,
                         float* accumulators, int32_t* totals, int16_t* levelRow) {
    if (k == 2) {
        BreakOutRowAvx2<Policy, 1>(grid, gridWidth, width, k, levelRowIndex, accumulators, totals, levelRow);
    } else if (k == 4) {
        BreakOutRowAvx2<Policy, 2>(grid, gridWidth, width, k, levelRowIndex, accumulators, totals, levelRow);
    } else if (k % 8 == 0) {
        BreakOutRowAvx2<Policy, 4>(grid, gridWidth, width, k, levelRowIndex, accumulators, totals, levelRow);
    } else {
        return false;
    }
    return true;
}
#undef KESTREL_AVX2
#endif

template <class Policy, class Lanes>
void BreakOutRowFast(bool avx2, const int16_t* grid, int32_t gridWidth, int32_t width, int32_t k, int32_t levelRowIndex,
                     float* accumulators, int32_t* totals, int16_t* levelRow) {
#if defined(KESTREL_BREAKOUT_AVX2)
    if (avx2 && BreakOutRowWithAvx2<Policy>(grid, gridWidth, width, k, levelRowIndex, accumulators, totals, levelRow)) {
        return;
    }
#else
    (void)avx2;
#endif
    if (k == 2) {
        BreakOutRowLanes<Policy, Lanes, true>(grid, gridWidth, width, k, levelRowIndex, accumulators, totals, levelRow);
    } else {
        BreakOutRowLanes<Policy, Lanes, false>(grid, gridWidth, width, k, levelRowIndex, accumulators, totals, levelRow);
    }
}


// The maximum does not depend on the order of its run, so eight posts keep
// their largest 16-bit value in one register over their whole squares.
// Starting from kElevationMaxFloor gives what MaxPolicy gives.
void BreakOutRowMax(const int16_t* grid, int32_t gridWidth, int32_t width, int32_t k, int32_t levelRowIndex,
                    int16_t* levelRow) {
    const size_t step = static_cast<size_t>(k);
    const size_t rowStride = static_cast<size_t>(gridWidth);
    const int16_t* squares = grid + static_cast<size_t>(levelRowIndex) * step * rowStride;
    int32_t j = 0;
    for (; j + 8 <= width; j += 8) {
        __m128i largest = _mm_set1_epi16(static_cast<int16_t>(kElevationMaxFloor));
        const int16_t* first = squares + static_cast<size_t>(j) * step;
        for (int32_t r = 0; r < k; ++r, first += rowStride) {
            for (int32_t c = 0; c < k; ++c) {
                const int16_t* p = first + c;
                __m128i lanes = _mm_cvtsi32_si128(static_cast<uint16_t>(p[0]));
                lanes = _mm_insert_epi16(lanes, p[step], 1);
                lanes = _mm_insert_epi16(lanes, p[2 * step], 2);
                lanes = _mm_insert_epi16(lanes, p[3 * step], 3);
                lanes = _mm_insert_epi16(lanes, p[4 * step], 4);
                lanes = _mm_insert_epi16(lanes, p[5 * step], 5);
                lanes = _mm_insert_epi16(lanes, p[6 * step], 6);
                lanes = _mm_insert_epi16(lanes, p[7 * step], 7);
                largest = _mm_max_epi16(largest, lanes);
            }
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(levelRow + j), largest);
    }
    for (; j < width; ++j) {
        int largest = kElevationMaxFloor;
        const int16_t* first = squares + static_cast<size_t>(j) * step;
        for (int32_t r = 0; r < k; ++r, first += rowStride) {
            for (int32_t c = 0; c < k; ++c) largest = std::max<int>(largest, first[c]);
        }
        levelRow[j] = LowBits(largest);
    }
}
#endif

}  // namespace

int FinishElevationRms(float sumOfSquares, int count, bool sumBelowZero) {
    if (count <= 0) return 0;
    const float quotient = sumOfSquares / static_cast<float>(count);
    const int magnitude = CeilToInt(std::sqrt(quotient));
    return sumBelowZero ? -magnitude : magnitude;
}

int FinishElevationMean(float sum, int count) {
    if (count <= 0) return 0;
    return CeilToInt(sum / static_cast<float>(count));
}

int ElevationRms(std::span<const int16_t> run) { return RunOf<RmsPolicy>(run); }
int ElevationMean(std::span<const int16_t> run) { return RunOf<MeanPolicy>(run); }
int ElevationMax(std::span<const int16_t> run) { return RunOf<MaxPolicy>(run); }

int ElevationOfRun(std::span<const int16_t> run, int16_t method) {
    switch (method) {
        case kElevationMethodMean: return ElevationMean(run);
        case kElevationMethodMax: return ElevationMax(run);
        default: return ElevationRms(run);
    }
}

bool BreakoutInstructionsAvailable(BreakoutInstructions instructions) {
    switch (instructions) {
#if defined(KESTREL_BREAKOUT_AVX2)
        case BreakoutInstructions::kAvx2: return ProcessorHasAvx2();
#endif
#if defined(__SSE2__)
        case BreakoutInstructions::kSse2: return true;
#endif
        case BreakoutInstructions::kPlain: return true;
        default: return false;
    }
}

void BreakOutLevelRow(const int16_t* grid, int32_t gridWidth, int32_t width, int32_t levelRowIndex, int16_t method,
                      BreakoutRowScratch& scratch, int16_t* levelRow) {
    const BreakoutInstructions widest = BreakoutInstructionsAvailable(BreakoutInstructions::kAvx2)
                                            ? BreakoutInstructions::kAvx2
                                        : BreakoutInstructionsAvailable(BreakoutInstructions::kSse2)
                                            ? BreakoutInstructions::kSse2
                                            : BreakoutInstructions::kPlain;
    BreakOutLevelRowWith(widest, grid, gridWidth, width, levelRowIndex, method, scratch, levelRow);
}

void BreakOutLevelRowWith(BreakoutInstructions instructions, const int16_t* grid, int32_t gridWidth, int32_t width,
                          int32_t levelRowIndex, int16_t method, BreakoutRowScratch& scratch, int16_t* levelRow) {
    const int32_t k = std::max(gridWidth / width, 1);
    const bool rms = method != kElevationMethodMean && method != kElevationMethodMax;
    if (rms && k > kWidestSquareOfRowLoops) {
        BreakOutRowPostByPost<RmsPolicy>(grid, gridWidth, width, k, levelRowIndex, levelRow);
        return;
    }
    float* sums = scratch.sums.data();
    int32_t* totals = scratch.totals.data();
#if defined(__SSE2__)
    if (k >= 2 && instructions != BreakoutInstructions::kPlain) {
        const bool avx2 = instructions == BreakoutInstructions::kAvx2;
        switch (method) {
            case kElevationMethodMean:
                BreakOutRowFast<MeanPolicy, MeanLanes>(avx2, grid, gridWidth, width, k, levelRowIndex, sums, totals,
                                                       levelRow);
                break;
            case kElevationMethodMax: BreakOutRowMax(grid, gridWidth, width, k, levelRowIndex, levelRow); break;
            default:
                BreakOutRowFast<RmsPolicy, RmsLanes>(avx2, grid, gridWidth, width, k, levelRowIndex, sums, totals,
                                                     levelRow);
                break;
        }
        return;
    }
#else
    (void)instructions;
#endif
    switch (method) {
        case kElevationMethodMean:
            BreakOutRow<MeanPolicy>(grid, gridWidth, width, k, levelRowIndex, sums, totals, levelRow);
            break;
        case kElevationMethodMax:
            BreakOutRow<MaxPolicy>(grid, gridWidth, width, k, levelRowIndex, sums, totals, levelRow);
            break;
        default:
            BreakOutRow<RmsPolicy>(grid, gridWidth, width, k, levelRowIndex, sums, totals, levelRow);
            break;
    }
}

int BreakoutProgressPercent(int32_t row, int32_t width) { return ProgressPercent(row, width - 1); }

// The grid must hold gridWidth^2 values and the level must be
// loaded or allocated.  A grid narrower than the level (k = 0), or one
// holding fewer values than its width says, leaves the elevations untouched;
// the tools never call it that way.  Does not change `modified`.
int TheaterLClass::ApplyElevation(std::span<const int16_t> grid, int32_t gridWidth, int16_t method,
                                  const RunContext& run) {
    const int32_t w = mapWidth;
    if (w <= 0 || gridWidth < w || elevations.size() < PostCount() ||
        grid.size() < static_cast<size_t>(gridWidth) * static_cast<size_t>(gridWidth)) {
        return 0;
    }
    const int32_t k = gridWidth / w;
    if (k == 1) {
        for (int32_t i = 0; i < w; ++i) {
            std::memcpy(elevations.data() + PostIndex(i, 0), grid.data() + static_cast<size_t>(i) * gridWidth,
                        static_cast<size_t>(w) * sizeof(int16_t));
        }
        run.Report(ReportRole::kDone, "Done\n");
        return 0;
    }

    // A row of scratch for each worker, taken before any row changes.
    const size_t workers = run.Workers();
    std::vector<BreakoutRowScratch> scratch;
    try {
        scratch.assign(workers, BreakoutRowScratch(static_cast<size_t>(w)));
    } catch (const std::bad_alloc&) {
        return 0;  // a few kilobytes each; cannot happen in practice
    }
    std::mutex scratchMutex;
    std::vector<BreakoutRowScratch*> freeScratch;
    for (auto& row : scratch) freeScratch.push_back(&row);
    RunRowBands(
        run, w,
        [&](int32_t first, int32_t end) {
            BreakoutRowScratch* rowScratch = nullptr;
            {
                const std::lock_guard lock(scratchMutex);
                rowScratch = freeScratch.back();
                freeScratch.pop_back();
            }
            for (int32_t i = first; i < end; ++i) {
                BreakOutLevelRow(grid.data(), gridWidth, w, i, method, *rowScratch, elevations.data() + PostIndex(i, 0));
            }
            const std::lock_guard lock(scratchMutex);
            freeScratch.push_back(rowScratch);
        },
        [w, &run](int32_t i) { run.Progress(BreakoutProgressPercent(i, w)); });
    run.Report(ReportRole::kDone, "Done\n");
    return 0;
}

}  // namespace kestrel
