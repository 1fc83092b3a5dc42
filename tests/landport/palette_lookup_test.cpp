// The nearest-entry table against a search of every entry, on palettes of
// every kind, and the figures of a mapping.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <random>
#include <vector>

#include "core/run_context.h"
#include "core/worker_pool.h"
#include "landport/colour_space.h"
#include "landport/palette_lookup.h"

namespace kestrel::landport {
namespace {

// std::mt19937's numbers are the same on every platform (its distributions
// are not: only its raw output is used).
uint32_t RandomColour(std::mt19937& random) { return random() & 0xFFFFFFu; }

std::vector<Lab> LabsOf(const std::vector<uint32_t>& colours) {
    std::vector<Lab> labs;
    for (const uint32_t colour : colours) labs.push_back(LabOf(colour));
    return labs;
}

// Palettes as they come: random, clustered tight (many candidates per
// cell), with repeated entries, short, and centres anywhere in Lab.
std::vector<std::vector<Lab>> SamplePalettes(std::mt19937& random) {
    std::vector<std::vector<Lab>> palettes;
    for (const size_t size : {256, 256, 97, 17, 2, 1}) {
        std::vector<uint32_t> colours;
        for (size_t i = 0; i < size; ++i) colours.push_back(RandomColour(random));
        palettes.push_back(LabsOf(colours));
    }
    std::vector<uint32_t> tight, repeated;
    for (int i = 0; i < 256; ++i) {
        tight.push_back(0x406080u + (random() % 8 << 16) + (random() % 8 << 8) + random() % 8);
        repeated.push_back(i < 128 ? RandomColour(random) : repeated[random() % 128]);
    }
    palettes.push_back(LabsOf(tight));
    palettes.push_back(LabsOf(repeated));
    std::vector<Lab> anywhere;
    for (int i = 0; i < 200; ++i) {
        anywhere.push_back({(random() % 100000) / 1000.0, (random() % 200000) / 1000.0 - 100.0,
                            (random() % 200000) / 1000.0 - 100.0});
    }
    palettes.push_back(anywhere);
    return palettes;
}

TEST(PaletteLookup, EveryColourTakesTheEntryABruteForceSearchFinds) {
    std::mt19937 random(2027);
    WorkerPool workers(3);
    const RunContext run{&workers};
    for (const std::vector<Lab>& palette : SamplePalettes(random)) {
        SCOPED_TRACE(palette.size());
        const PaletteLookup lookup(palette, run);
        std::vector<uint32_t> colours;
        for (int i = 0; i < 30000; ++i) colours.push_back(RandomColour(random));
        // The cube's corners and edges, and the neighbours of each entry.
        for (const uint32_t corner : {0x000000u, 0xFFFFFFu, 0xFF0000u, 0x00FF00u, 0x0000FFu, 0x010101u, 0xFEFEFEu}) {
            colours.push_back(corner);
        }
        for (const Lab& entry : palette) {
            const uint32_t centre = SrgbOf(entry);
            for (const uint32_t step : {0u, 1u, 0x100u, 0x10000u, 0x010101u}) {
                colours.push_back((centre + step) & 0xFFFFFFu);
                colours.push_back((centre - step) & 0xFFFFFFu);
            }
        }
        std::vector<uint8_t> mapped(colours.size());
        lookup.Map(colours, mapped, run);
        for (size_t i = 0; i < colours.size(); ++i) {
            const uint8_t expected = NearestByBruteForce(LabOf(colours[i]), palette);
            ASSERT_EQ(lookup.Nearest(colours[i]), expected) << std::hex << colours[i];
            ASSERT_EQ(mapped[i], expected) << std::hex << colours[i];
        }
    }
}

TEST(PaletteLookup, EqualEntriesGiveTheLowestIndex) {
    std::vector<uint32_t> palette(256, 0xFF00FF);
    palette[3] = 0x336699;
    palette[7] = 0x336699;
    palette[200] = 0x336699;
    palette[9] = 0x102030;
    palette[250] = 0x102030;
    const PaletteLookup lookup = PaletteLookup::OfColours(palette);
    EXPECT_EQ(lookup.Nearest(0x336699), 3);
    EXPECT_EQ(lookup.Nearest(0x346699), 3);
    EXPECT_EQ(lookup.Nearest(0x102030), 9);
    EXPECT_EQ(lookup.Nearest(0xFF00FF), 0);  // the filler, at every index but five
    EXPECT_EQ(lookup.Nearest(0xFE01FE), 0);
    // Black lies at the same distance from two mirrored entries.
    const std::vector<Lab> mirrored = {{30, 30, 30}, {0, 0, 40}, {0, 0, -40}, {0, 40, 0}};
    EXPECT_EQ(PaletteLookup(mirrored).Nearest(0x000000), 1);
    EXPECT_EQ(NearestByBruteForce(LabOf(0x000000), mirrored), 1);
    // No entries at all: everything maps to 0.
    EXPECT_EQ(PaletteLookup(std::vector<Lab>{}).Nearest(0x123456), 0);
}

TEST(PaletteLookup, TheSameTableForAnyNumberOfWorkers) {
    std::mt19937 random(5);
    std::vector<uint32_t> palette, colours;
    for (int i = 0; i < 256; ++i) palette.push_back(RandomColour(random));
    for (int i = 0; i < 300000; ++i) colours.push_back(RandomColour(random));
    std::vector<uint8_t> alone(colours.size()), shared(colours.size());
    PaletteLookup::OfColours(palette).Map(colours, alone);
    WorkerPool workers(4);
    const RunContext run{&workers};
    PaletteLookup::OfColours(palette, run).Map(colours, shared, run);
    EXPECT_EQ(alone, shared);
}

TEST(PaletteLookup, MeanAndPercentileOfAMapping) {
    // 100 pixels: 90 shown exactly, 6 moved a little, 4 moved far, so the
    // 95th percentile is the small move.
    const std::vector<uint32_t> palette = {0x000000, 0xFFFFFF, 0xFF0000};
    const PaletteLookup lookup = PaletteLookup::OfColours(palette);
    std::vector<uint32_t> colours(90, 0xFF0000);
    colours.insert(colours.end(), 6, 0x0A0A0A);
    colours.insert(colours.end(), 4, 0x909090);
    std::vector<uint8_t> mapped(colours.size());
    lookup.Map(colours, mapped);
    ASSERT_EQ(mapped[90], 0);
    ASSERT_EQ(mapped[99], 1);
    const double small76 = DeltaE76(LabOf(0x0A0A0A), LabOf(0x000000));
    const double far76 = DeltaE76(LabOf(0x909090), LabOf(0xFFFFFF));
    const double small2000 = Ciede2000(LabOf(0x0A0A0A), LabOf(0x000000));
    const double far2000 = Ciede2000(LabOf(0x909090), LabOf(0xFFFFFF));
    ASSERT_LT(small76, far76);
    ASSERT_LT(small2000, far2000);

    const MappingDifferences alone = MeasureMapping(colours, mapped, lookup);
    EXPECT_EQ(alone.pixels, 100);
    EXPECT_NEAR(alone.meanDeltaE76, (6 * small76 + 4 * far76) / 100, 1e-4);
    EXPECT_NEAR(alone.meanCiede2000, (6 * small2000 + 4 * far2000) / 100, 1e-4);
    EXPECT_GE(alone.p95DeltaE76, small76);
    EXPECT_LE(alone.p95DeltaE76, small76 + 1.0 / 256);
    EXPECT_GE(alone.p95Ciede2000, small2000);
    EXPECT_LE(alone.p95Ciede2000, small2000 + 1.0 / 256);
    // CIEDE2000 weighs a lightness step of dark greys less than CIE76 does.
    EXPECT_LT(alone.meanCiede2000, alone.meanDeltaE76);

    WorkerPool workers(3);
    const MappingDifferences shared = MeasureMapping(colours, mapped, lookup, RunContext{&workers});
    EXPECT_EQ(shared.meanDeltaE76, alone.meanDeltaE76);
    EXPECT_EQ(shared.p95DeltaE76, alone.p95DeltaE76);
    EXPECT_EQ(shared.meanCiede2000, alone.meanCiede2000);
    EXPECT_EQ(shared.p95Ciede2000, alone.p95Ciede2000);
}

uint64_t Fnv1a(uint64_t hash, const void* data, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 0x100000001B3u;
    return hash;
}

// The whole cube through one palette, checked against the brute-force
// search on a sample of it.  The digests it prints (of every colour's Lab
// bits and of every colour's entry) are compared by hand between the
// Linux and the Windows builds: they must be equal.
TEST(PaletteLookup, TheWholeCubeMapsAsSearchedAndPrintsItsDigests) {
    std::mt19937 random(34);
    std::vector<uint32_t> palette;
    for (int i = 0; i < 256; ++i) palette.push_back(RandomColour(random));
    WorkerPool workers(4);
    const RunContext run{&workers};
    const PaletteLookup lookup = PaletteLookup::OfColours(palette, run);
    std::vector<uint32_t> cube(size_t{1} << 24);
    for (size_t i = 0; i < cube.size(); ++i) cube[i] = static_cast<uint32_t>(i);
    std::vector<uint8_t> mapped(cube.size());
    lookup.Map(cube, mapped, run);
    const std::vector<Lab> labs = LabsOf(palette);
    uint64_t labDigest = 0xCBF29CE484222325u;
    for (const uint32_t colour : cube) {
        const Lab lab = LabOf(colour);
        labDigest = Fnv1a(labDigest, &lab, sizeof lab);
        if (colour % 61 == 0) {
            ASSERT_EQ(mapped[colour], NearestByBruteForce(lab, labs)) << std::hex << colour;
        }
    }
    const uint64_t mappedDigest = Fnv1a(0xCBF29CE484222325u, mapped.data(), mapped.size());
    std::printf("digest of the Lab of every colour: %016" PRIx64 "\ndigest of every colour's nearest entry: %016" PRIx64 "\n",
                labDigest, mappedDigest);
}

}  // namespace
}  // namespace kestrel::landport
