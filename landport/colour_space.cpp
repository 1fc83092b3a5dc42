#include "landport/colour_space.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

namespace kestrel::landport {
namespace {

// The sRGB primaries under D65, linear RGB to XYZ.
constexpr double kToXyz[3][3] = {
    {0.4124564, 0.3575761, 0.1804375},
    {0.2126729, 0.7151522, 0.0721750},
    {0.0193339, 0.1191920, 0.9503041},
};
constexpr double kWhiteX = 0.95047, kWhiteZ = 1.08883;
constexpr double kEpsilon = 216.0 / 24389.0;  // where Lab's cube root meets its straight part
constexpr double kKappa = 24389.0 / 27.0;

// The fifth root of 0 < a <= 1 by Newton's method from above, where it
// falls with every step until rounding stops it.
double FifthRoot(double a) {
    double y = 1.0;
    for (int step = 0; step < 200; ++step) {
        const double y2 = y * y;
        const double next = y - (y2 * y2 * y - a) / (5.0 * y2 * y2);
        if (!(next < y)) break;
        y = next;
    }
    return y;
}

// sRGB's decoding of c in [0, 1]: ((c + 0.055) / 1.055)^2.4 above the
// straight part, as x^2 times the fifth root of x^2.
double LinearOf(double c) {
    if (c <= 0.04045) return c / 12.92;
    const double x = (c + 0.055) / 1.055;
    const double x2 = x * x;
    return x2 * FifthRoot(x2);
}

struct Tables {
    std::array<double, 256> levels{};
    // The linear light halfway (in sRGB's encoding) between level k and
    // k + 1: a linear value above midpoints[k] is nearer to level k + 1.
    std::array<double, 255> midpoints{};
    // Halley's starting points: the cube roots at the ends of the 64 slots
    // of each binary exponent modulo 3, m * 2^r for r = 0, 1, 2, between
    // which the start is interpolated.
    std::array<double, 193> cubeRootKnots{};
    double toRgb[3][3]{};  // the inverse of kToXyz
    // kToXyz[i][j] times each level: the products LabTermsOf adds up.
    std::array<std::array<double, 256>, 9> products{};
};

double CubeRootByNewton(double s) {
    double y = 2.0;  // above the root for s < 8: Newton then falls to it
    for (int step = 0; step < 200; ++step) {
        const double next = y - (y * y * y - s) / (3.0 * y * y);
        if (!(next < y)) break;
        y = next;
    }
    return y;
}

Tables MakeTables() {
    Tables t;
    for (int k = 0; k < 256; ++k) t.levels[static_cast<size_t>(k)] = LinearOf(k / 255.0);
    for (int k = 0; k < 255; ++k) t.midpoints[static_cast<size_t>(k)] = LinearOf((k + 0.5) / 255.0);
    for (size_t i = 0; i < 9; ++i) {
        for (size_t k = 0; k < 256; ++k) t.products[i][k] = kToXyz[i / 3][i % 3] * t.levels[k];
    }
    for (int r = 0; r < 3; ++r) {
        for (int k = 0; k < 64; ++k) {
            t.cubeRootKnots[static_cast<size_t>(64 * r + k)] = CubeRootByNewton((1.0 + k / 64.0) * (1 << r));
        }
    }
    t.cubeRootKnots[192] = 2.0;
    // Cramer's rule, once.
    const auto& m = kToXyz;
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            // The cofactor of m[j][i], over the determinant.
            const int r0 = (j + 1) % 3, r1 = (j + 2) % 3, c0 = (i + 1) % 3, c1 = (i + 2) % 3;
            t.toRgb[i][j] = (m[r0][c0] * m[r1][c1] - m[r0][c1] * m[r1][c0]) / det;
        }
    }
    return t;
}

const Tables& TheTables() {
    static const Tables tables = MakeTables();
    return tables;
}

double LabF(double t) { return t > kEpsilon ? CubeRoot(t) : (kKappa * t + 16.0) / 116.0; }

double LabFInverse(double f) {
    return f > 6.0 / 29.0 ? f * f * f : (116.0 * f - 16.0) / kKappa;
}

uint8_t LevelOf(double linear) {
    const auto& midpoints = TheTables().midpoints;
    return static_cast<uint8_t>(std::lower_bound(midpoints.begin(), midpoints.end(), linear) - midpoints.begin());
}

constexpr double kDegrees = 180.0 / std::numbers::pi;

double Power7(double x) {
    const double x2 = x * x;
    return x2 * x2 * x2 * x;
}

// The hue angle in degrees, [0, 360); 0 for a grey.
double HueOf(double b, double a) {
    if (a == 0 && b == 0) return 0;
    const double h = std::atan2(b, a) * kDegrees;
    return h < 0 ? h + 360.0 : h;
}

}  // namespace

const std::array<double, 256>& SrgbLinearLevels() { return TheTables().levels; }

double CubeRoot(double t) {
    if (!(t > 0 && t < 8)) return t == 8 ? 2.0 : 0.0;
    // t = s * 8^q with s = m * 2^r in [1, 8), m in [1, 2): taken apart and
    // put together exactly through the bits of the doubles.
    const uint64_t bits = std::bit_cast<uint64_t>(t);
    const int exponent = static_cast<int>(bits >> 52) - 1023;  // normal numbers: t is far above the least
    const int q = exponent >= 0 ? exponent / 3 : -((2 - exponent) / 3);
    const int r = exponent - 3 * q;
    const uint64_t mantissa = bits & ((uint64_t{1} << 52) - 1);
    const double s = std::bit_cast<double>(mantissa | static_cast<uint64_t>(1023 + r) << 52);
    const double scale = std::bit_cast<double>(static_cast<uint64_t>(1023 + q) << 52);
    const size_t slot = static_cast<size_t>(64 * r) + (mantissa >> 46);
    const auto& knots = TheTables().cubeRootKnots;
    const double within = static_cast<double>(mantissa & ((uint64_t{1} << 46) - 1)) * 0x1p-46;
    double y = knots[slot] + (knots[slot + 1] - knots[slot]) * within;
    // One of Halley's steps from within 1e-5: it cubes the error.
    const double y3 = y * y * y;
    y -= y * (y3 - s) / (2.0 * y3 + s);
    return y * scale;
}

std::array<double, 3> LabTermsOf(uint32_t colour) {
    const auto& p = TheTables().products;
    const size_t r = (colour >> 16) & 0xFF, g = (colour >> 8) & 0xFF, b = colour & 0xFF;
    const double x = (p[0][r] + p[1][g] + p[2][b]) / kWhiteX;
    const double y = p[3][r] + p[4][g] + p[5][b];
    const double z = (p[6][r] + p[7][g] + p[8][b]) / kWhiteZ;
    return {LabF(x), LabF(y), LabF(z)};
}

Lab LabOf(uint32_t colour) {
    const auto [fx, fy, fz] = LabTermsOf(colour);
    return {116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}

uint32_t SrgbOf(const Lab& lab) {
    const double fy = (lab.l + 16.0) / 116.0;
    const double fx = fy + lab.a / 500.0, fz = fy - lab.b / 200.0;
    const double xyz[3] = {kWhiteX * LabFInverse(fx), LabFInverse(fy), kWhiteZ * LabFInverse(fz)};
    const auto& m = TheTables().toRgb;
    uint32_t colour = 0;
    for (int i = 0; i < 3; ++i) {
        const double linear = m[i][0] * xyz[0] + m[i][1] * xyz[1] + m[i][2] * xyz[2];
        colour = colour << 8 | LevelOf(linear);
    }
    return colour;
}

double DeltaE76(const Lab& x, const Lab& y) { return std::sqrt(DeltaE76Squared(x, y)); }

// As Sharma, Wu and Dalal (2005) set it out, with their conventions for
// greys and for hues either side of 0 degrees.
double Ciede2000(const Lab& x, const Lab& y) {
    const double c1 = std::sqrt(x.a * x.a + x.b * x.b), c2 = std::sqrt(y.a * y.a + y.b * y.b);
    const double cMean7 = Power7((c1 + c2) / 2.0);
    const double g = 0.5 * (1.0 - std::sqrt(cMean7 / (cMean7 + Power7(25.0))));
    const double a1 = (1.0 + g) * x.a, a2 = (1.0 + g) * y.a;
    const double cp1 = std::sqrt(a1 * a1 + x.b * x.b), cp2 = std::sqrt(a2 * a2 + y.b * y.b);
    const double h1 = HueOf(x.b, a1), h2 = HueOf(y.b, a2);

    const double dL = y.l - x.l, dC = cp2 - cp1;
    double dh = 0;
    if (cp1 * cp2 != 0) {
        dh = h2 - h1;
        if (dh > 180.0) dh -= 360.0;
        if (dh < -180.0) dh += 360.0;
    }
    const double dH = 2.0 * std::sqrt(cp1 * cp2) * std::sin(dh / 2.0 / kDegrees);

    const double lMean = (x.l + y.l) / 2.0, cpMean = (cp1 + cp2) / 2.0;
    double hMean = h1 + h2;
    if (cp1 * cp2 != 0) {
        if (std::fabs(h1 - h2) <= 180.0) hMean = (h1 + h2) / 2.0;
        else if (h1 + h2 < 360.0) hMean = (h1 + h2 + 360.0) / 2.0;
        else hMean = (h1 + h2 - 360.0) / 2.0;
    }
    const auto cosDeg = [](double degrees) { return std::cos(degrees / kDegrees); };
    const double t = 1.0 - 0.17 * cosDeg(hMean - 30.0) + 0.24 * cosDeg(2.0 * hMean) + 0.32 * cosDeg(3.0 * hMean + 6.0) -
                     0.20 * cosDeg(4.0 * hMean - 63.0);
    const double dTheta = 30.0 * std::exp(-((hMean - 275.0) / 25.0) * ((hMean - 275.0) / 25.0));
    const double cpMean7 = Power7(cpMean);
    const double rC = 2.0 * std::sqrt(cpMean7 / (cpMean7 + Power7(25.0)));
    const double l50 = (lMean - 50.0) * (lMean - 50.0);
    const double sL = 1.0 + 0.015 * l50 / std::sqrt(20.0 + l50);
    const double sC = 1.0 + 0.045 * cpMean;
    const double sH = 1.0 + 0.015 * cpMean * t;
    const double rT = -std::sin(2.0 * dTheta / kDegrees) * rC;
    const double l = dL / sL, c = dC / sC, h = dH / sH;
    return std::sqrt(l * l + c * c + h * h + rT * c * h);
}

}  // namespace kestrel::landport
