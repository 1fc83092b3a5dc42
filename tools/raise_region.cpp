// raise_region IN OUT [FEET]: the demo's stand-in for a height-map editor.
// Reads a raw elevation grid (square, signed 16-bit little-endian), raises a
// round hill of FEET (default 3000) in the middle of its south-west quarter,
// and writes the result.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <vector>

#include "core/file_system.h"
#include "core/raw_grid_file.h"
#include "formats/raw_grid.h"
#include "os/read_only_file.h"

int main(int argc, char** argv) {
    using namespace kestrel;
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: raise_region IN OUT [FEET]\n");
        return 2;
    }
    const double feet = argc > 3 ? std::atof(argv[3]) : 3000.0;
    ElevationGrid grid;
    const RawGridRead read = ReadRawGridFile(argv[1], {.minWidth = 4}, grid.values);
    grid.width = read.width;
    if (read.status != RawGridStatus::kRead) {
        std::fprintf(stderr, "raise_region: %s is not a raw elevation grid\n", argv[1]);
        return 1;
    }
    const long width = grid.width;
    const double centre = width / 4.0;
    const double radius = width / 8.0;
    long changed = 0;
    for (long r = 0; r < width; ++r) {
        for (long c = 0; c < width; ++c) {
            const double d = std::hypot(r - centre, c - centre) / radius;
            if (d >= 1.0) continue;
            int16_t& post = grid.values[static_cast<size_t>(r * width + c)];
            const double lifted = post + feet * 0.5 * (1.0 + std::cos(d * std::numbers::pi));
            post = static_cast<int16_t>(std::lround(std::fmin(lifted, 32767.0)));
            ++changed;
        }
    }
    ReplacingFileWriter out;
    if (!out.Open(argv[2], {}) || !out.Write(EncodeElevationGrid(grid.values)) || !out.Commit()) {
        std::fprintf(stderr, "raise_region: cannot write %s: %s\n", argv[2], FileErrorText(out.Error()).c_str());
        return 1;
    }
    std::printf("Raised a %.0f ft hill over %ld posts of the %ld x %ld grid: %s\n", feet, changed, width, width, argv[2]);
    return 0;
}
