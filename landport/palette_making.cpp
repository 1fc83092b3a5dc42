#include "landport/palette_making.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <functional>
#include <limits>

#include "landport/colour_space.h"
#include "landport/palette_lookup.h"

namespace kestrel::landport {
namespace {

// Lab in fixed point for the sums: exact integers add up to the same
// total in any order, so the workers' shares need no order.
constexpr double kFixedScale = 65536.0;
using Wide = __int128;

int64_t Fixed(double value) { return static_cast<int64_t>(std::floor(value * kFixedScale + 0.5)); }

struct LabSum {
    std::array<Wide, 3> sum{};
    uint64_t weight = 0;

    void Add(const Lab& lab, uint64_t w) {
        const Wide wide = static_cast<Wide>(w);
        sum[0] += wide * Fixed(lab.l);
        sum[1] += wide * Fixed(lab.a);
        sum[2] += wide * Fixed(lab.b);
        weight += w;
    }
    void Add(const LabSum& other) {
        for (size_t i = 0; i < 3; ++i) sum[i] += other.sum[i];
        weight += other.weight;
    }
    Lab Mean() const {
        const double w = static_cast<double>(weight) * kFixedScale;
        return {static_cast<double>(sum[0]) / w, static_cast<double>(sum[1]) / w, static_cast<double>(sum[2]) / w};
    }
};

// Pieces [0, count) on the run's workers; each piece writes only its own
// slots.
void ForEachPiece(const RunContext& run, size_t count, const std::function<void(size_t)>& work) {
    RunRowBands(
        run, static_cast<int32_t>(count),
        [&](int32_t first, int32_t end) {
            for (int32_t piece = first; piece < end; ++piece) work(static_cast<size_t>(piece));
        },
        [](int32_t) {});
}

// A point of the median cut: one colour, or where the histogram is large
// the colours of one cell of 4^3 in the cube, with the exact sum of their
// Lab values.
struct Bin {
    uint32_t key = 0;  // the colour, or the cell's number: a total order
    LabSum sum;
    Lab mean;
};

constexpr size_t kExactBins = size_t{1} << 18;

std::vector<Bin> BinsOf(const ColourHistogram& histogram, const RunContext& run) {
    std::vector<Bin> bins;
    if (histogram.size() <= kExactBins) {
        bins.resize(histogram.size());
        constexpr size_t kChunk = 4096;
        ForEachPiece(run, (histogram.size() + kChunk - 1) / kChunk, [&](size_t piece) {
            for (size_t i = piece * kChunk; i < std::min(histogram.size(), (piece + 1) * kChunk); ++i) {
                const Lab lab = LabOf(histogram[i].colour);
                bins[i].key = histogram[i].colour;
                bins[i].sum.Add(lab, histogram[i].weight);
                bins[i].mean = lab;
            }
        });
        return bins;
    }
    // Cells of 4 levels of each channel; the colours of one layer of cells
    // (4 levels of red) are consecutive in the histogram.
    std::vector<std::vector<Bin>> layers(64);
    ForEachPiece(run, layers.size(), [&](size_t layer) {
        const auto below = [](const ColourWeight& c, uint32_t colour) { return c.colour < colour; };
        const auto first = std::lower_bound(histogram.begin(), histogram.end(), static_cast<uint32_t>(layer << 18), below);
        const auto end = std::lower_bound(first, histogram.end(), static_cast<uint32_t>((layer + 1) << 18), below);
        std::vector<LabSum> cells(4096);
        for (auto c = first; c != end; ++c) {
            cells[((c->colour >> 10) & 0x3F) << 6 | ((c->colour >> 2) & 0x3F)].Add(LabOf(c->colour), c->weight);
        }
        for (size_t cell = 0; cell < cells.size(); ++cell) {
            if (cells[cell].weight == 0) continue;
            layers[layer].push_back({static_cast<uint32_t>(layer << 12 | cell), cells[cell], cells[cell].Mean()});
        }
    });
    for (const auto& layer : layers) bins.insert(bins.end(), layer.begin(), layer.end());
    return bins;
}

double Axis(const Lab& lab, int axis) { return axis == 0 ? lab.l : (axis == 1 ? lab.a : lab.b); }

// A box of the median cut: bins [first, end) of the order.
struct Box {
    size_t first = 0, end = 0;
    LabSum sum;
    std::array<double, 3> spread{};  // weighted squared deviations per axis
    double Spread() const { return spread[0] + spread[1] + spread[2]; }
};

Box BoxOf(const std::vector<Bin>& bins, const std::vector<uint32_t>& order, size_t first, size_t end) {
    Box box{first, end, {}, {}};
    for (size_t i = first; i < end; ++i) box.sum.Add(bins[order[i]].sum);
    const Lab mean = box.sum.Mean();
    for (size_t i = first; i < end; ++i) {
        const Bin& bin = bins[order[i]];
        const double w = static_cast<double>(bin.sum.weight);
        for (int axis = 0; axis < 3; ++axis) {
            const double d = Axis(bin.mean, axis) - Axis(mean, axis);
            box.spread[static_cast<size_t>(axis)] += w * d * d;
        }
    }
    return box;
}

// Splits the box of the largest spread at the weighted median of its
// widest axis, until there are entries boxes or none can be split.
std::vector<Lab> MedianCut(const std::vector<Bin>& bins, size_t entries) {
    std::vector<uint32_t> order(bins.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<uint32_t>(i);
    std::vector<Box> boxes{BoxOf(bins, order, 0, order.size())};
    while (boxes.size() < entries) {
        size_t chosen = boxes.size();
        for (size_t k = 0; k < boxes.size(); ++k) {
            if (boxes[k].end - boxes[k].first < 2 || !(boxes[k].Spread() > 0)) continue;
            if (chosen == boxes.size() || boxes[k].Spread() > boxes[chosen].Spread()) chosen = k;
        }
        if (chosen == boxes.size()) break;
        const Box box = boxes[chosen];
        int axis = 0;
        for (int a = 1; a < 3; ++a) {
            if (box.spread[static_cast<size_t>(a)] > box.spread[static_cast<size_t>(axis)]) axis = a;
        }
        // A total order (position on the axis, then the key): the same
        // arrangement from any sort.
        std::sort(order.begin() + static_cast<ptrdiff_t>(box.first), order.begin() + static_cast<ptrdiff_t>(box.end),
                  [&](uint32_t x, uint32_t y) {
                      const double px = Axis(bins[x].mean, axis), py = Axis(bins[y].mean, axis);
                      return px != py ? px < py : bins[x].key < bins[y].key;
                  });
        uint64_t below = 0;
        size_t cut = box.first + 1;
        for (size_t i = box.first; i + 1 < box.end; ++i) {
            below += bins[order[i]].sum.weight;
            cut = i + 1;
            if (2 * below >= box.sum.weight) break;
        }
        boxes[chosen] = BoxOf(bins, order, box.first, cut);
        boxes.push_back(BoxOf(bins, order, cut, box.end));
    }
    std::vector<Lab> means;
    for (const Box& box : boxes) means.push_back(box.sum.Mean());
    return means;
}

// Each colour to its nearest centre: the sum of each centre's colours.
std::vector<LabSum> Assign(const ColourHistogram& histogram, const std::vector<Lab>& centres, const RunContext& run) {
    // The table pays for itself on many colours; on few a search of every
    // centre is quicker (both give the same, exact nearest).
    const bool search = histogram.size() < (size_t{1} << 16);
    const PaletteLookup nearest(search ? std::span<const Lab>() : std::span<const Lab>(centres), run);
    constexpr size_t kChunk = size_t{1} << 16;
    const size_t pieces = (histogram.size() + kChunk - 1) / kChunk;
    std::vector<std::vector<LabSum>> shares(pieces);
    ForEachPiece(run, pieces, [&](size_t piece) {
        std::vector<LabSum>& share = shares[piece];
        share.resize(centres.size());
        for (size_t i = piece * kChunk; i < std::min(histogram.size(), (piece + 1) * kChunk); ++i) {
            const Lab lab = LabOf(histogram[i].colour);
            const uint8_t k = search ? NearestByBruteForce(lab, centres) : nearest.Nearest(histogram[i].colour, lab);
            share[k].Add(lab, histogram[i].weight);
        }
    });
    std::vector<LabSum> totals(centres.size());
    for (const auto& share : shares) {
        for (size_t k = 0; k < centres.size(); ++k) totals[k].Add(share[k]);
    }
    return totals;
}

// One round of Lloyd's: each centre to the mean of the colours nearest to
// it (a centre without colours stays).  Returns the weight of each
// centre's colours.
std::vector<uint64_t> Refine(const ColourHistogram& histogram, std::vector<Lab>& centres, const RunContext& run) {
    const std::vector<LabSum> totals = Assign(histogram, centres, run);
    std::vector<uint64_t> weights(centres.size());
    for (size_t k = 0; k < centres.size(); ++k) {
        weights[k] = totals[k].weight;
        if (totals[k].weight > 0) centres[k] = totals[k].Mean();
    }
    return weights;
}

std::vector<uint32_t> HeaviestFirst(std::vector<ColourWeight> colours) {
    std::sort(colours.begin(), colours.end(), [](const ColourWeight& x, const ColourWeight& y) {
        return x.weight != y.weight ? x.weight > y.weight : x.colour < y.colour;
    });
    std::vector<uint32_t> palette;
    for (const ColourWeight& c : colours) palette.push_back(c.colour);
    return palette;
}

}  // namespace

ColourHistogram HistogramOf(std::vector<ColourWeight> colours) {
    for (ColourWeight& c : colours) c.colour &= 0xFFFFFFu;
    std::sort(colours.begin(), colours.end(),
              [](const ColourWeight& x, const ColourWeight& y) { return x.colour < y.colour; });
    ColourHistogram histogram;
    for (const ColourWeight& c : colours) {
        if (c.weight == 0) continue;
        if (!histogram.empty() && histogram.back().colour == c.colour) {
            histogram.back().weight += c.weight;
        } else {
            histogram.push_back(c);
        }
    }
    return histogram;
}

ColourHistogram CountColours(std::span<const uint32_t> pixels, const RunContext& run) {
    constexpr size_t kColours = size_t{1} << 24;
    // Small images (and any too large for 32-bit counts) are sorted; the
    // others counted in a table of every colour.
    if (pixels.size() < (size_t{1} << 20) || pixels.size() > std::numeric_limits<uint32_t>::max()) {
        std::vector<uint32_t> sorted(pixels.begin(), pixels.end());
        for (uint32_t& colour : sorted) colour &= 0xFFFFFFu;
        std::sort(sorted.begin(), sorted.end());
        ColourHistogram histogram;
        for (const uint32_t colour : sorted) {
            if (!histogram.empty() && histogram.back().colour == colour) {
                ++histogram.back().weight;
            } else {
                histogram.push_back({colour, 1});
            }
        }
        return histogram;
    }
    std::vector<uint32_t> counts(kColours, 0);
    constexpr size_t kChunk = size_t{1} << 16;
    const bool shared = run.Workers() > 1;
    ForEachPiece(run, (pixels.size() + kChunk - 1) / kChunk, [&](size_t piece) {
        const size_t end = std::min(pixels.size(), (piece + 1) * kChunk);
        for (size_t i = piece * kChunk; i < end; ++i) {
            uint32_t& count = counts[pixels[i] & 0xFFFFFFu];
            if (shared) {
                std::atomic_ref<uint32_t>(count).fetch_add(1, std::memory_order_relaxed);
            } else {
                ++count;
            }
        }
    });
    std::vector<ColourHistogram> parts(256);
    ForEachPiece(run, parts.size(), [&](size_t part) {
        for (size_t colour = part << 16; colour < (part + 1) << 16; ++colour) {
            if (counts[colour] != 0) parts[part].push_back({static_cast<uint32_t>(colour), counts[colour]});
        }
    });
    ColourHistogram histogram;
    for (const auto& part : parts) histogram.insert(histogram.end(), part.begin(), part.end());
    return histogram;
}

std::vector<uint32_t> MakePalette(const ColourHistogram& histogram, const PaletteMaking& how, const RunContext& run) {
    const size_t entries = std::clamp<size_t>(how.entries, 1, 256);
    if (histogram.size() <= entries) return HeaviestFirst(histogram);

    std::vector<Lab> centres = MedianCut(BinsOf(histogram, run), entries);
    std::vector<uint64_t> weights;
    for (int round = 0; round < how.refinementRounds; ++round) {
        const std::vector<Lab> before = centres;
        weights = Refine(histogram, centres, run);
        if (centres == before) break;
    }
    if (weights.empty()) {
        // Without refinement: each centre weighs what its colours weigh.
        for (const LabSum& sum : Assign(histogram, centres, run)) weights.push_back(sum.weight);
    }
    std::vector<ColourWeight> palette;
    for (size_t k = 0; k < centres.size(); ++k) palette.push_back({SrgbOf(centres[k]), weights[k]});
    return HeaviestFirst(std::move(palette));
}

}  // namespace kestrel::landport
