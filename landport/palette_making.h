// A palette made from the colours of an image (or of a table of classes):
// median cut in CIELAB, then a few rounds of k-means (Lloyd's) to move each
// entry to the mean of the colours nearest to it.
//
// The same colours give the same palette, byte for byte, on every run,
// platform and number of workers: boxes are ordered by a total order,
// sums are exact integers (Lab in fixed point), and the colour arithmetic
// is colour_space's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/run_context.h"

namespace kestrel::landport {

struct ColourWeight {
    uint32_t colour = 0;  // 0xRRGGBB
    uint64_t weight = 0;  // pixels (or any count) of the colour
    bool operator==(const ColourWeight&) const = default;
};

// Distinct colours in increasing order, each with a weight above zero.
using ColourHistogram = std::vector<ColourWeight>;

// The colours of pixels (0xRRGGBB; a top byte is ignored) and how many
// pixels hold each, counted on the run's workers.
ColourHistogram CountColours(std::span<const uint32_t> pixels, const RunContext& run = {});

// colours sorted, repeated colours' weights added, zero weights dropped.
ColourHistogram HistogramOf(std::vector<ColourWeight> colours);

struct PaletteMaking {
    size_t entries = 256;      // at most this many colours come out
    int refinementRounds = 4;  // k-means rounds after the median cut
};

// The palette for histogram, the heaviest entry first (equal weights: the
// lower colour first).  A histogram of no more colours than entries comes
// back as it is, each colour exactly; otherwise how.entries colours come
// out (fewer only where no box of colours is left to split, and two may
// round to the same sRGB colour).
std::vector<uint32_t> MakePalette(const ColourHistogram& histogram, const PaletteMaking& how = {},
                                  const RunContext& run = {});

}  // namespace kestrel::landport
