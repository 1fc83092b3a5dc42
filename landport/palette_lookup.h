// Colours (0xRRGGBB) mapped onto a palette of up to 256 entries: each takes
// the entry nearest to it in CIELAB (CIE76), the lowest index among equals,
// exactly as a search of every entry would.
//
// The colour cube is cut into 128^3 cells of 2^3 colours, found by halving
// boxes of 32^3 colours where they hold more than one candidate.  For each cell the
// table lists the entries that can be nearest to some colour inside it
// (from bounds of the cell's Lab values); most cells have one, and their
// colours need no arithmetic at all.  A colour of a cell with several
// candidates is converted to Lab and searched among them alone.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/run_context.h"
#include "landport/colour_space.h"

namespace kestrel::landport {

// The entry nearest to lab by searching all of them: the lowest index
// among equal differences (0 for no entries).
uint8_t NearestByBruteForce(const Lab& lab, std::span<const Lab> entries);

class PaletteLookup {
public:
    // entries: at most 256 (more are ignored).  The table is built on the
    // run's workers; it is the same for any number of them.
    explicit PaletteLookup(std::span<const Lab> entries, const RunContext& run = {});
    static PaletteLookup OfColours(std::span<const uint32_t> colours, const RunContext& run = {});

    size_t Size() const { return entries_.size(); }
    const Lab& Entry(size_t index) const { return entries_[index]; }

    uint8_t Nearest(uint32_t colour) const;
    // The same, for a colour whose Lab the caller has already.
    uint8_t Nearest(uint32_t colour, const Lab& labOfColour) const;

    // indices[i] = Nearest(colours[i]), on the run's workers.
    void Map(std::span<const uint32_t> colours, std::span<uint8_t> indices, const RunContext& run = {}) const;

    // How many cells list more than one candidate (for the benchmarks).
    size_t SharedCells() const;

private:
    static constexpr int kCellBits = 1;  // 2 levels of a channel per cell: 128^3 cells
    static constexpr uint32_t kAxisMask = (256 >> kCellBits) - 1;
    static constexpr int kAxisBits = 8 - kCellBits;

    static size_t CellOf(uint32_t colour) {
        return ((colour >> (16 + kCellBits)) & kAxisMask) << (2 * kAxisBits) |
               ((colour >> (8 + kCellBits)) & kAxisMask) << kAxisBits | ((colour >> kCellBits) & kAxisMask);
    }
    uint8_t Search(size_t cell, const Lab& lab) const;
    struct BoxCandidates {
        std::vector<uint8_t> candidates;
        std::vector<uint32_t> sharedCells;  // cells whose candidates start in this box's
    };
    void Fill(int r, int g, int b, int size, std::span<const uint8_t> from, BoxCandidates& box);

    std::vector<Lab> entries_;
    // Per cell: its one entry (count 1), or where its candidates start in
    // candidates_, lowest index first.
    std::vector<uint32_t> cellStart_;
    std::vector<uint16_t> cellCount_;
    std::vector<uint8_t> candidates_;
};

// How far a mapping moved the colours, over every pixel: mean and 95th
// percentile of CIE76 and of CIEDE2000.  The percentiles are counted in
// steps of 1/256 (each is the upper edge of its step).
struct MappingDifferences {
    int64_t pixels = 0;
    double meanDeltaE76 = 0;
    double p95DeltaE76 = 0;
    double meanCiede2000 = 0;
    double p95Ciede2000 = 0;
};

// colours[i] shown as entry indices[i] of the lookup's palette.  The same
// figures for any number of workers (exact integer sums).
MappingDifferences MeasureMapping(std::span<const uint32_t> colours, std::span<const uint8_t> indices,
                                  const PaletteLookup& palette, const RunContext& run = {});

}  // namespace kestrel::landport
