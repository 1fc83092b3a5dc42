// Palettes made from colours: the same bytes every time, class colours
// kept exactly, clusters found, and images shown better than by a generic
// palette.
#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "core/run_context.h"
#include "core/worker_pool.h"
#include "landport/colour_space.h"
#include "landport/palette_lookup.h"
#include "landport/palette_making.h"

namespace kestrel::landport {
namespace {

uint32_t Rgb(int r, int g, int b) {
    const auto channel = [](int v) { return static_cast<uint32_t>(std::clamp(v, 0, 255)); };
    return channel(r) << 16 | channel(g) << 8 | channel(b);
}

// A landscape of sorts: smooth gradients of greens and browns, a lake, and
// noise (std::mt19937's raw numbers are the same on every platform).
std::vector<uint32_t> GradientImage(int size, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint32_t> pixels;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const int noise = static_cast<int>(random() % 7) - 3;
            const int dx = x - size / 3, dy = y - size / 3;
            if (dx * dx + dy * dy < size * size / 25) {
                pixels.push_back(Rgb(30 + noise, 70 + y * 40 / size, 120 + x * 60 / size));
            } else {
                pixels.push_back(Rgb(60 + x * 120 / size + noise, 90 + y * 80 / size + noise, 40 + (x + y) * 30 / size));
            }
        }
    }
    return pixels;
}

double Psnr(const std::vector<uint32_t>& pixels, const std::vector<uint32_t>& palette) {
    std::vector<Lab> entries;
    for (const uint32_t colour : palette) entries.push_back(LabOf(colour));
    double squared = 0;
    for (const uint32_t pixel : pixels) {
        const uint32_t shown = palette[NearestByBruteForce(LabOf(pixel), entries)];
        for (const int shift : {16, 8, 0}) {
            const double d = static_cast<double>((pixel >> shift) & 0xFF) - static_cast<double>((shown >> shift) & 0xFF);
            squared += d * d;
        }
    }
    return 10.0 * std::log10(255.0 * 255.0 / (squared / (3.0 * static_cast<double>(pixels.size()))));
}

TEST(PaletteMaking, TheSameBytesEveryRunAndForAnyNumberOfWorkers) {
    // Over 2^20 pixels, so that the colours are counted in the table of
    // every colour, and more than 2^18 colours, so that the median cut
    // works on cells of the cube.
    std::mt19937 random(8);
    std::vector<uint32_t> pixels = GradientImage(1100, 3);
    for (size_t i = 0; i < pixels.size(); i += 3) pixels[i] = random() & 0xFFFFFFu;
    const ColourHistogram alone = CountColours(pixels);
    ASSERT_GT(alone.size(), size_t{1} << 18);
    const std::vector<uint32_t> first = MakePalette(alone);
    ASSERT_EQ(first.size(), 256u);
    EXPECT_EQ(MakePalette(alone), first);
    for (const size_t count : {2, 5}) {
        WorkerPool workers(count);
        const RunContext run{&workers};
        const ColourHistogram shared = CountColours(pixels, run);
        EXPECT_EQ(shared, alone);
        EXPECT_EQ(MakePalette(shared, {}, run), first) << count << " workers";
    }
    // A small image: one colour per point of the median cut.
    const ColourHistogram small = CountColours(GradientImage(200, 4));
    const std::vector<uint32_t> made = MakePalette(small, {64, 3});
    EXPECT_EQ(made.size(), 64u);
    WorkerPool workers(3);
    EXPECT_EQ(MakePalette(small, {64, 3}, RunContext{&workers}), made);
    uint64_t digest = 0xCBF29CE484222325u;
    for (const uint32_t colour : first) digest = (digest ^ colour) * 0x100000001B3u;
    std::printf("digest of the palette made: %016" PRIx64 "\n", digest);
}

TEST(PaletteMaking, FewColoursComeBackExactly) {
    std::mt19937 random(11);
    for (const size_t count : {1, 2, 37, 255, 256}) {
        std::vector<ColourWeight> table;
        for (size_t i = 0; i < count; ++i) table.push_back({static_cast<uint32_t>(random() & 0xFFFFFFu), 1 + random() % 1000});
        table.push_back(table.front());  // a colour given twice counts once
        const ColourHistogram histogram = HistogramOf(table);
        const std::vector<uint32_t> palette = MakePalette(histogram);
        ASSERT_EQ(palette.size(), histogram.size()) << count;
        std::vector<uint32_t> expected;
        for (const ColourWeight& c : histogram) expected.push_back(c.colour);
        std::vector<uint32_t> sorted = palette;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, expected) << count;
        // The heaviest first.
        const auto weightOf = [&](uint32_t colour) {
            return std::find_if(histogram.begin(), histogram.end(), [&](const ColourWeight& c) { return c.colour == colour; })
                ->weight;
        };
        for (size_t i = 1; i < palette.size(); ++i) EXPECT_GE(weightOf(palette[i - 1]), weightOf(palette[i]));
    }
    // Fewer entries asked than colours: the colours are no longer all kept.
    const ColourHistogram three = HistogramOf({{0x000000, 5}, {0xFFFFFF, 5}, {0xFF0000, 5}});
    EXPECT_EQ(MakePalette(three, {2, 4}).size(), 2u);
}

TEST(PaletteMaking, TwoClustersGiveEntriesNearEach) {
    std::mt19937 random(21);
    const uint32_t forest = 0x2E5A1C, sand = 0xC8B48C;
    std::vector<uint32_t> pixels;
    for (int i = 0; i < 40000; ++i) {
        const uint32_t centre = i % 3 == 0 ? sand : forest;
        const auto jitter = [&](int shift) { return static_cast<int>((centre >> shift) & 0xFF) + static_cast<int>(random() % 13) - 6; };
        pixels.push_back(Rgb(jitter(16), jitter(8), jitter(0)));
    }
    const ColourHistogram histogram = CountColours(pixels);
    const std::vector<uint32_t> two = MakePalette(histogram, {2, 4});
    ASSERT_EQ(two.size(), 2u);
    // The forest weighs twice the sand: it comes first.
    EXPECT_LT(DeltaE76(LabOf(two[0]), LabOf(forest)), 2.0);
    EXPECT_LT(DeltaE76(LabOf(two[1]), LabOf(sand)), 2.0);
    // With more entries, each lies in one of the clusters.
    for (const uint32_t entry : MakePalette(histogram, {16, 4})) {
        const double d = std::min(DeltaE76(LabOf(entry), LabOf(forest)), DeltaE76(LabOf(entry), LabOf(sand)));
        EXPECT_LT(d, 8.0) << std::hex << entry;
    }
}

TEST(PaletteMaking, AnImageLooksBetterOnItsOwnPaletteThanOnAGenericOne) {
    const std::vector<uint32_t> pixels = GradientImage(256, 5);
    // The generic palette: 8 levels of red and green, 4 of blue.
    std::vector<uint32_t> generic;
    for (int r = 0; r < 8; ++r) {
        for (int g = 0; g < 8; ++g) {
            for (int b = 0; b < 4; ++b) generic.push_back(Rgb(r * 255 / 7, g * 255 / 7, b * 255 / 3));
        }
    }
    const std::vector<uint32_t> own = MakePalette(CountColours(pixels));
    const std::vector<uint32_t> unrefined = MakePalette(CountColours(pixels), {256, 0});
    const double ownPsnr = Psnr(pixels, own), genericPsnr = Psnr(pixels, generic), unrefinedPsnr = Psnr(pixels, unrefined);
    EXPECT_GT(ownPsnr, genericPsnr + 12.0) << ownPsnr << " dB against " << genericPsnr << " dB";
    // k-means improves on the median cut alone.
    EXPECT_GT(ownPsnr, unrefinedPsnr) << ownPsnr << " dB against " << unrefinedPsnr << " dB";
}

}  // namespace
}  // namespace kestrel::landport
