#include "landport/palette_lookup.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>

#include "core/worker_pool.h"

namespace kestrel::landport {
namespace {

// Slack for the rounding of the bounds and of the distances they are held
// against: far above it, and far below any difference that matters.
constexpr double kTermMargin = 1e-12;
constexpr double kBoxMargin = 1e-9;
constexpr double kOutdoneSlack = 1e-6;
constexpr double kRelativeSlack = 1e-9;
constexpr double kAbsoluteSlack = 1e-12;

// Pieces of work on the run's workers, or one after another on this thread.
void RunPieces(const RunContext& run, size_t count, const std::function<void(size_t)>& work) {
    if (run.workers == nullptr || run.workers->Workers() == 1 || count <= 1) {
        for (size_t i = 0; i < count; ++i) work(i);
        return;
    }
    run.workers->Run(count, work);
}

// The colours of a box of the cube, from its lowest to its highest corner:
// their Lab terms (fx, fy, fz) lie between the corners' (each term grows
// with every channel), and L, a, b are sums and differences of the terms.
struct CellBounds {
    std::array<double, 3> low, high;  // of fx, fy, fz
    Lab labLow, labHigh;              // of L, a, b
};

CellBounds BoundsOf(uint32_t lowest, uint32_t highest) {
    CellBounds box;
    box.low = LabTermsOf(lowest);
    box.high = LabTermsOf(highest);
    for (int i = 0; i < 3; ++i) {
        box.low[static_cast<size_t>(i)] -= kTermMargin;
        box.high[static_cast<size_t>(i)] += kTermMargin;
    }
    const auto& lo = box.low;
    const auto& hi = box.high;
    box.labLow = {116.0 * lo[1] - 16.0 - kBoxMargin, 500.0 * (lo[0] - hi[1]) - kBoxMargin, 200.0 * (lo[1] - hi[2]) - kBoxMargin};
    box.labHigh = {116.0 * hi[1] - 16.0 + kBoxMargin, 500.0 * (hi[0] - lo[1]) + kBoxMargin, 200.0 * (hi[1] - lo[2]) + kBoxMargin};
    return box;
}

double Square(double x) { return x * x; }

double NearestSquared(const CellBounds& box, const Lab& p) {
    const auto axis = [](double v, double lo, double hi) { return v < lo ? lo - v : (v > hi ? v - hi : 0.0); };
    return Square(axis(p.l, box.labLow.l, box.labHigh.l)) + Square(axis(p.a, box.labLow.a, box.labHigh.a)) +
           Square(axis(p.b, box.labLow.b, box.labHigh.b));
}

double FarthestSquared(const CellBounds& box, const Lab& p) {
    const auto axis = [](double v, double lo, double hi) { return std::max(std::fabs(v - lo), std::fabs(v - hi)); };
    return Square(axis(p.l, box.labLow.l, box.labHigh.l)) + Square(axis(p.a, box.labLow.a, box.labHigh.a)) +
           Square(axis(p.b, box.labLow.b, box.labHigh.b));
}

// True when q is nearer than p to every colour of the box.  The squared
// difference to p less that to q is linear in the Lab terms, so its least
// value over the box of terms is at one of the box's corners, found term
// by term from the signs.
bool Outdone(const CellBounds& box, const Lab& p, const Lab& q) {
    const double dl = q.l - p.l, da = q.a - p.a, db = q.b - p.b;
    const double cx = 1000.0 * da, cy = 232.0 * dl - 1000.0 * da + 400.0 * db, cz = -400.0 * db;
    const double constant = dl * (-32.0 - p.l - q.l) - da * (p.a + q.a) - db * (p.b + q.b);
    const auto least = [&](double c, size_t i) { return c * (c > 0 ? box.low[i] : box.high[i]); };
    return least(cx, 0) + least(cy, 1) + least(cz, 2) + constant > kOutdoneSlack;
}

// The entries of from (in their order) that may be nearest to a colour in
// the box: none nearer than the farthest point of the best entry, and none
// that another candidate beats everywhere in it.
uint8_t NearestAmong(const Lab& lab, const std::vector<Lab>& entries, std::span<const uint8_t> among) {
    double best = std::numeric_limits<double>::max();
    uint8_t bestIndex = among.front();
    for (const uint8_t index : among) {
        const double d = DeltaE76Squared(lab, entries[index]);
        if (d < best) {
            best = d;
            bestIndex = index;
        }
    }
    return bestIndex;
}

// Puts them into out (lowest index first) and returns how many.
size_t CandidatesIn(const CellBounds& box, const std::vector<Lab>& entries, std::span<const uint8_t> from,
                    std::span<uint8_t, 256> out) {
    double bound = std::numeric_limits<double>::max();
    uint8_t best = from.front();
    for (const uint8_t index : from) {
        const double farthest = FarthestSquared(box, entries[index]);
        if (farthest < bound) {
            bound = farthest;
            best = index;
        }
    }
    bound = bound * (1.0 + kRelativeSlack) + kAbsoluteSlack;
    // The entry nearest to the box's middle beats most others too.
    const Lab middle = {(box.labLow.l + box.labHigh.l) / 2, (box.labLow.a + box.labHigh.a) / 2,
                        (box.labLow.b + box.labHigh.b) / 2};
    const uint8_t central = NearestAmong(middle, entries, from);
    std::array<uint8_t, 256> near{};
    size_t nearCount = 0;
    for (const uint8_t index : from) {
        if (NearestSquared(box, entries[index]) > bound) continue;
        if (Outdone(box, entries[index], entries[best]) || Outdone(box, entries[index], entries[central])) continue;
        near[nearCount++] = index;
    }
    size_t count = 0;
    for (size_t i = 0; i < nearCount; ++i) {
        bool beaten = false;
        for (size_t k = 0; k < nearCount && !beaten; ++k) {
            beaten = k != i && Outdone(box, entries[near[i]], entries[near[k]]);
        }
        if (!beaten) out[count++] = near[i];
    }
    return count;
}

uint32_t ColourOf(int r, int g, int b) {
    return static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b);
}

// Differences counted in steps of 1/256 up to 512 (larger ones in the top step).
constexpr int kStepsPerUnit = 256;
constexpr size_t kSteps = 512 * kStepsPerUnit;
constexpr double kSumScale = 65536.0;  // fixed point of the exact sums

}  // namespace

uint8_t NearestByBruteForce(const Lab& lab, std::span<const Lab> entries) {
    double best = std::numeric_limits<double>::max();
    uint8_t bestIndex = 0;
    const size_t count = std::min<size_t>(entries.size(), 256);
    for (size_t i = 0; i < count; ++i) {
        const double d = DeltaE76Squared(lab, entries[i]);
        if (d < best) {  // strictly nearer: equals keep the lower index
            best = d;
            bestIndex = static_cast<uint8_t>(i);
        }
    }
    return bestIndex;
}

PaletteLookup::PaletteLookup(std::span<const Lab> entries, const RunContext& run)
    : entries_(entries.begin(), entries.begin() + static_cast<ptrdiff_t>(std::min<size_t>(entries.size(), 256))) {
    constexpr size_t kCells = size_t{1} << (3 * kAxisBits);
    cellStart_.assign(kCells, 0);
    cellCount_.assign(kCells, 1);
    // An entry equal to a lower one is never the lowest nearest.
    std::vector<uint8_t> distinct;
    for (size_t i = 0; i < entries_.size(); ++i) {
        bool seen = false;
        for (const uint8_t earlier : distinct) seen = seen || entries_[earlier] == entries_[i];
        if (!seen) distinct.push_back(static_cast<uint8_t>(i));
    }
    if (distinct.size() <= 1) return;  // every cell holds entry 0

    // Boxes of 32^3 colours, halved down to cells where they hold more
    // than one candidate.  Each box's candidates are put together in box
    // order, so the table is the same for any number of workers.
    constexpr int kBoxSize = 32;
    constexpr size_t kBoxesPerAxis = 256 / kBoxSize;
    constexpr size_t kBoxes = kBoxesPerAxis * kBoxesPerAxis * kBoxesPerAxis;
    std::vector<BoxCandidates> boxes(kBoxes);
    RunPieces(run, kBoxes, [&](size_t box) {
        const int r = static_cast<int>(box / (kBoxesPerAxis * kBoxesPerAxis)) * kBoxSize;
        const int g = static_cast<int>(box / kBoxesPerAxis % kBoxesPerAxis) * kBoxSize;
        const int b = static_cast<int>(box % kBoxesPerAxis) * kBoxSize;
        Fill(r, g, b, kBoxSize, distinct, boxes[box]);
    });
    for (const BoxCandidates& box : boxes) {
        const uint32_t base = static_cast<uint32_t>(candidates_.size());
        for (const uint32_t cell : box.sharedCells) cellStart_[cell] += base;
        candidates_.insert(candidates_.end(), box.candidates.begin(), box.candidates.end());
    }
}

// The cells of the box of size^3 colours from (r, g, b), whose nearest
// entries are among from: one entry for all, or each half of the box
// again, down to single cells.
void PaletteLookup::Fill(int r, int g, int b, int size, std::span<const uint8_t> from, BoxCandidates& box) {
    std::array<uint8_t, 256> found;
    const size_t count = CandidatesIn(
        BoundsOf(ColourOf(r, g, b), ColourOf(r + size - 1, g + size - 1, b + size - 1)), entries_, from, found);
    const std::span<const uint8_t> candidates(found.data(), count);
    constexpr int kCellSize = 1 << kCellBits;
    if (count > 1 && size > kCellSize) {
        const int half = size / 2;
        for (int corner = 0; corner < 8; ++corner) {
            Fill(r + ((corner >> 2) & 1) * half, g + ((corner >> 1) & 1) * half, b + (corner & 1) * half, half,
                 candidates, box);
        }
        return;
    }
    uint32_t start = candidates.front();
    if (count > 1) {  // one cell; its start is within the box for now
        start = static_cast<uint32_t>(box.candidates.size());
        box.candidates.insert(box.candidates.end(), candidates.begin(), candidates.end());
        box.sharedCells.push_back(static_cast<uint32_t>(CellOf(ColourOf(r, g, b))));
    }
    for (int cr = r; cr < r + size; cr += kCellSize) {
        for (int cg = g; cg < g + size; cg += kCellSize) {
            for (int cb = b; cb < b + size; cb += kCellSize) {
                const size_t cell = CellOf(ColourOf(cr, cg, cb));
                cellStart_[cell] = start;
                cellCount_[cell] = static_cast<uint16_t>(count);
            }
        }
    }
}

PaletteLookup PaletteLookup::OfColours(std::span<const uint32_t> colours, const RunContext& run) {
    std::vector<Lab> labs;
    for (const uint32_t colour : colours.first(std::min<size_t>(colours.size(), 256))) labs.push_back(LabOf(colour));
    return PaletteLookup(labs, run);
}

uint8_t PaletteLookup::Search(size_t cell, const Lab& lab) const {
    const uint8_t* candidate = candidates_.data() + cellStart_[cell];
    const uint8_t* const end = candidate + cellCount_[cell];
    double best = std::numeric_limits<double>::max();
    uint8_t bestIndex = *candidate;
    for (; candidate != end; ++candidate) {
        const double d = DeltaE76Squared(lab, entries_[*candidate]);
        if (d < best) {  // the candidates go lowest index first
            best = d;
            bestIndex = *candidate;
        }
    }
    return bestIndex;
}

uint8_t PaletteLookup::Nearest(uint32_t colour) const {
    const size_t cell = CellOf(colour);
    if (cellCount_[cell] == 1) return static_cast<uint8_t>(cellStart_[cell]);
    return Search(cell, LabOf(colour));
}

uint8_t PaletteLookup::Nearest(uint32_t colour, const Lab& labOfColour) const {
    const size_t cell = CellOf(colour);
    if (cellCount_[cell] == 1) return static_cast<uint8_t>(cellStart_[cell]);
    return Search(cell, labOfColour);
}

void PaletteLookup::Map(std::span<const uint32_t> colours, std::span<uint8_t> indices, const RunContext& run) const {
    constexpr size_t kChunk = size_t{1} << 16;
    const size_t count = std::min(colours.size(), indices.size());
    RunPieces(run, (count + kChunk - 1) / kChunk, [&](size_t piece) {
        const size_t end = std::min(count, (piece + 1) * kChunk);
        // Levels hold runs of one colour: each run is looked up once.
        uint32_t last = 0;
        uint8_t lastIndex = Nearest(0);
        for (size_t i = piece * kChunk; i < end; ++i) {
            const uint32_t colour = colours[i] & 0xFFFFFFu;
            if (colour != last) {
                last = colour;
                lastIndex = Nearest(colour);
            }
            indices[i] = lastIndex;
        }
    });
}

size_t PaletteLookup::SharedCells() const {
    return static_cast<size_t>(std::count_if(cellCount_.begin(), cellCount_.end(), [](uint16_t n) { return n > 1; }));
}

MappingDifferences MeasureMapping(std::span<const uint32_t> colours, std::span<const uint8_t> indices,
                                  const PaletteLookup& palette, const RunContext& run) {
    MappingDifferences result;
    const size_t count = std::min(colours.size(), indices.size());
    if (count == 0 || palette.Size() == 0) return result;
    // Counts and fixed-point sums are integers, so the pieces' shares add
    // up to the same figures whichever way the pixels were split.
    struct Tally {
        std::vector<uint64_t> steps76, steps2000;
        int64_t sum76 = 0, sum2000 = 0;
    };
    const std::vector<Band> bands = SplitIntoBands(count, run.Workers());
    std::vector<Tally> tallies(bands.size());
    const auto stepOf = [](double difference) {
        return std::min(kSteps - 1, static_cast<size_t>(difference * kStepsPerUnit));
    };
    RunPieces(run, bands.size(), [&](size_t piece) {
        Tally& tally = tallies[piece];
        tally.steps76.assign(kSteps, 0);
        tally.steps2000.assign(kSteps, 0);
        uint32_t lastColour = 0;
        int lastIndex = -1;
        double d76 = 0, d2000 = 0;
        for (size_t i = bands[piece].first; i < bands[piece].end; ++i) {
            const uint32_t colour = colours[i] & 0xFFFFFFu;
            const uint8_t index = indices[i] < palette.Size() ? indices[i] : 0;
            if (colour != lastColour || index != lastIndex) {
                const Lab lab = LabOf(colour);
                d76 = DeltaE76(lab, palette.Entry(index));
                d2000 = Ciede2000(lab, palette.Entry(index));
                lastColour = colour;
                lastIndex = index;
            }
            ++tally.steps76[stepOf(d76)];
            ++tally.steps2000[stepOf(d2000)];
            tally.sum76 += static_cast<int64_t>(d76 * kSumScale + 0.5);
            tally.sum2000 += static_cast<int64_t>(d2000 * kSumScale + 0.5);
        }
    });
    std::vector<uint64_t> steps76(kSteps, 0), steps2000(kSteps, 0);
    int64_t sum76 = 0, sum2000 = 0;
    for (const Tally& tally : tallies) {
        for (size_t k = 0; k < kSteps; ++k) {
            steps76[k] += tally.steps76[k];
            steps2000[k] += tally.steps2000[k];
        }
        sum76 += tally.sum76;
        sum2000 += tally.sum2000;
    }
    // The smallest step edge at or below which 95 % of the pixels lie.
    const uint64_t wanted = (static_cast<uint64_t>(count) * 95 + 99) / 100;
    const auto percentile = [wanted](const std::vector<uint64_t>& steps) {
        uint64_t seen = 0;
        for (size_t k = 0; k < steps.size(); ++k) {
            seen += steps[k];
            if (seen >= wanted) return static_cast<double>(k + 1) / kStepsPerUnit;
        }
        return static_cast<double>(steps.size()) / kStepsPerUnit;
    };
    result.pixels = static_cast<int64_t>(count);
    result.meanDeltaE76 = static_cast<double>(sum76) / kSumScale / static_cast<double>(count);
    result.meanCiede2000 = static_cast<double>(sum2000) / kSumScale / static_cast<double>(count);
    result.p95DeltaE76 = percentile(steps76);
    result.p95Ciede2000 = percentile(steps2000);
    return result;
}

}  // namespace kestrel::landport
