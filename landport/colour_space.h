// Colours as people see them: 8-bit sRGB (0xRRGGBB) to CIELAB (D65 white),
// and the two colour differences the tools report, CIE76 (distance in Lab)
// and CIEDE2000.
//
// What decides a palette index must give the same bits on every platform,
// and the C libraries' pow and cbrt may differ in the last bit.  So the
// conversion uses the basic IEEE operations alone (+, -, *, / and sqrt,
// each exactly rounded everywhere): the 256 linear levels of sRGB and the
// cube root are computed by Newton and Halley iterations, not by libm.
// CIEDE2000 needs trigonometry and only measures a result, so it uses libm.
#pragma once

#include <array>
#include <cstdint>

namespace kestrel::landport {

struct Lab {
    double l = 0, a = 0, b = 0;
    bool operator==(const Lab&) const = default;
};

// The linear light of each 8-bit sRGB level, 0 to 1 (increasing).
const std::array<double, 256>& SrgbLinearLevels();

// The cube root of a normal t, 0 < t < 8 (Lab takes it of 0.0089 to 1), from
// basic arithmetic only.
double CubeRoot(double t);

Lab LabOf(uint32_t colour);

// The cube-root terms fx, fy, fz of Lab (L = 116 fy - 16, a = 500 (fx - fy),
// b = 200 (fy - fz)); each grows with every channel, so the terms of a box
// of colours lie between those of its lowest and its highest corner.
std::array<double, 3> LabTermsOf(uint32_t colour);

// The sRGB colour nearest to lab: Lab to linear light, then each channel
// the 8-bit level whose sRGB encoding rounds to it (clamped to 0 to 255).
uint32_t SrgbOf(const Lab& lab);

// The squared CIE76 difference, in one fixed order of operations: the
// nearest-colour searches and their brute-force checks compare these.
inline double DeltaE76Squared(const Lab& x, const Lab& y) {
    const double dl = x.l - y.l, da = x.a - y.a, db = x.b - y.b;
    return dl * dl + da * da + db * db;
}
double DeltaE76(const Lab& x, const Lab& y);
double Ciede2000(const Lab& x, const Lab& y);

}  // namespace kestrel::landport
