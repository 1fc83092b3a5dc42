// sRGB to CIELAB and the colour differences: reference values, the
// basic-arithmetic roots against the C library's, and the way back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "landport/colour_space.h"

namespace kestrel::landport {
namespace {

TEST(ColourSpace, Ciede2000OfThePublishedTestPairs) {
    // Rows of the test data of Sharma, Wu and Dalal (2005), Table 1: the
    // signed differences, the hue either side of 0 and 180 degrees, greys,
    // and colours across the space.
    struct Pair {
        int row;
        Lab x, y;
        double expected;
    };
    const Pair pairs[] = {
        {1, {50.0, 2.6772, -79.7751}, {50.0, 0.0, -82.7485}, 2.0425},
        {4, {50.0, -1.3802, -84.2814}, {50.0, 0.0, -82.7485}, 1.0000},
        {7, {50.0, 0.0, 0.0}, {50.0, -1.0, 2.0}, 2.3669},
        {9, {50.0, 2.49, -0.001}, {50.0, -2.49, 0.0009}, 7.1792},
        {11, {50.0, 2.49, -0.001}, {50.0, -2.49, 0.0011}, 7.2195},
        {13, {50.0, -0.001, 2.49}, {50.0, 0.0009, -2.49}, 4.8045},
        {15, {50.0, -0.001, 2.49}, {50.0, 0.0011, -2.49}, 4.7461},
        {16, {50.0, 2.5, 0.0}, {50.0, 0.0, -2.5}, 4.3065},
        {17, {50.0, 2.5, 0.0}, {73.0, 25.0, -18.0}, 27.1492},
        {19, {50.0, 2.5, 0.0}, {56.0, -27.0, -3.0}, 31.9030},
        {25, {60.2574, -34.0099, 36.2677}, {60.4626, -34.1751, 39.4387}, 1.2644},
        {34, {2.0776, 0.0795, -1.1350}, {0.9033, -0.0636, -0.5514}, 0.9082},
    };
    for (const Pair& pair : pairs) {
        SCOPED_TRACE(pair.row);
        EXPECT_NEAR(Ciede2000(pair.x, pair.y), pair.expected, 5e-5);
        EXPECT_NEAR(Ciede2000(pair.y, pair.x), pair.expected, 5e-5);
    }
    EXPECT_EQ(Ciede2000({40, 10, -20}, {40, 10, -20}), 0.0);
}

TEST(ColourSpace, LabOfWhiteBlackAndThePrimaries) {
    struct Case {
        uint32_t colour;
        Lab expected;
    };
    const Case cases[] = {
        {0xFFFFFF, {100.0, 0.0, 0.0}},           {0x000000, {0.0, 0.0, 0.0}},
        {0xFF0000, {53.2408, 80.0925, 67.2032}}, {0x00FF00, {87.7347, -86.1827, 83.1793}},
        {0x0000FF, {32.2970, 79.1875, -107.8602}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.colour);
        const Lab lab = LabOf(c.colour);
        EXPECT_NEAR(lab.l, c.expected.l, 1e-4);
        EXPECT_NEAR(lab.a, c.expected.a, 1e-4);
        EXPECT_NEAR(lab.b, c.expected.b, 1e-4);
    }
    EXPECT_NEAR(DeltaE76(LabOf(0x000000), LabOf(0xFFFFFF)), 100.0, 1e-4);
}

// The roots are made of basic arithmetic (the same bits on every
// platform); they agree with the C library's to within a few units in the
// last place.
TEST(ColourSpace, RootsAgreeWithTheCLibrary) {
    const auto& levels = SrgbLinearLevels();
    for (int k = 0; k < 256; ++k) {
        const double c = k / 255.0;
        const double expected = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        EXPECT_NEAR(levels[static_cast<size_t>(k)], expected, 4e-16 * expected) << k;
        if (k > 0) {
            EXPECT_GT(levels[static_cast<size_t>(k)], levels[static_cast<size_t>(k - 1)]) << k;
        }
    }
    for (double t = 0.008; t < 1.01; t += 0.00037) {
        EXPECT_NEAR(CubeRoot(t), std::cbrt(t), 8e-16 * std::cbrt(t)) << t;
    }
    for (const double t : {1.0, 0.125, 0.001, 1e-30, 2.0, 7.999}) EXPECT_NEAR(CubeRoot(t), std::cbrt(t), 8e-16 * std::cbrt(t)) << t;
    EXPECT_EQ(CubeRoot(0.0), 0.0);
    EXPECT_EQ(CubeRoot(8.0), 2.0);
}

TEST(ColourSpace, EverySrgbColourComesBackFromItsLab) {
    // Every colour on a lattice through the whole cube, corners included.
    for (uint32_t r = 0; r < 256; r += 3) {
        for (uint32_t g = 0; g < 256; g += 5) {
            for (uint32_t b = 0; b < 256; ++b) {
                const uint32_t colour = r << 16 | g << 8 | b;
                ASSERT_EQ(SrgbOf(LabOf(colour)), colour) << std::hex << colour;
            }
        }
    }
    // Beyond the gamut, each channel stops at its end.
    EXPECT_EQ(SrgbOf({100.0, 0.0, 0.0}), 0xFFFFFFu);
    EXPECT_EQ(SrgbOf({120.0, 0.0, 0.0}), 0xFFFFFFu);
    EXPECT_EQ(SrgbOf({-5.0, 0.0, 0.0}), 0x000000u);
    EXPECT_EQ(SrgbOf({50.0, 200.0, 0.0}) >> 16, 0xFFu);
}

}  // namespace
}  // namespace kestrel::landport
