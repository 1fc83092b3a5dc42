// raise_region IN OUT [FEET]: the demo's stand-in for a height-map editor.
// Reads a raw elevation grid (square, signed 16-bit little-endian), raises a
// round hill of FEET (default 3000) in the middle of its south-west quarter,
// and writes the result.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: raise_region IN OUT [FEET]\n");
        return 2;
    }
    const double feet = argc > 3 ? std::atof(argv[3]) : 3000.0;
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const auto width = static_cast<long>(std::sqrt(static_cast<double>(bytes.size() / 2)));
    if (width < 4) {
        std::fprintf(stderr, "raise_region: %s is not a raw elevation grid\n", argv[1]);
        return 1;
    }
    std::vector<unsigned char> out = bytes;
    const double centre = width / 4.0;
    const double radius = width / 8.0;
    long changed = 0;
    for (long r = 0; r < width; ++r) {
        for (long c = 0; c < width; ++c) {
            const double d = std::hypot(r - centre, c - centre) / radius;
            if (d >= 1.0) continue;
            const size_t i = static_cast<size_t>(r * width + c) * 2;
            const int old = static_cast<int16_t>(bytes[i] | (bytes[i + 1] << 8));
            const double lifted = old + feet * 0.5 * (1.0 + std::cos(d * M_PI));
            const auto value = static_cast<int16_t>(std::lround(std::fmin(lifted, 32767.0)));
            out[i] = static_cast<unsigned char>(value & 0xff);
            out[i + 1] = static_cast<unsigned char>((value >> 8) & 0xff);
            ++changed;
        }
    }
    std::ofstream file(argv[2], std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    if (!file) {
        std::fprintf(stderr, "raise_region: cannot write %s\n", argv[2]);
        return 1;
    }
    std::printf("Raised a %.0f ft hill over %ld posts of the %ld x %ld grid: %s\n", feet, changed, width, width, argv[2]);
    return 0;
}
