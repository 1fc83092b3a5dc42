#include "landport/elevation_classes.h"

#include <cassert>
#include <cstdlib>
#include <vector>

namespace kestrel::landport {
namespace {

constexpr int32_t Code(ElevationClass c) { return static_cast<int32_t>(c); }

// Posts at or below 0 ft joined to the edge, by a flood fill with an
// explicit queue, plus the posts the mask marks.
std::vector<uint8_t> FindSea(std::span<const int16_t> elevations, int32_t width, int32_t height,
                             std::span<const uint8_t> waterMask) {
    const size_t count = elevations.size();
    const auto w = static_cast<size_t>(width);
    std::vector<uint8_t> sea(count, 0);
    std::vector<size_t> queue;
    const auto seed = [&](size_t i) {
        if (sea[i] == 0 && elevations[i] <= 0) {
            sea[i] = 1;
            queue.push_back(i);
        }
    };
    for (int32_t x = 0; x < width; ++x) {
        seed(static_cast<size_t>(x));
        seed(static_cast<size_t>(height - 1) * w + static_cast<size_t>(x));
    }
    for (int32_t y = 0; y < height; ++y) {
        seed(static_cast<size_t>(y) * w);
        seed(static_cast<size_t>(y) * w + w - 1);
    }
    for (size_t next = 0; next < queue.size(); ++next) {
        const size_t i = queue[next];
        const size_t x = i % w;
        if (x > 0) seed(i - 1);
        if (x + 1 < w) seed(i + 1);
        if (i >= w) seed(i - w);
        if (i + w < count) seed(i + w);
    }
    for (size_t i = 0; i < waterMask.size(); ++i) {
        if (waterMask[i] != 0) sea[i] = 1;
    }
    return sea;
}

// Steps from the nearest sea post, 8-connected, up to limit (limit + 1 for
// farther posts), by a breadth-first search from every sea post at once.
std::vector<int32_t> StepsFromSea(const std::vector<uint8_t>& sea, int32_t width, int32_t height, int32_t limit) {
    const size_t count = sea.size();
    std::vector<int32_t> steps(count, limit + 1);
    std::vector<size_t> queue;
    for (size_t i = 0; i < count; ++i) {
        if (sea[i] != 0) {
            steps[i] = 0;
            queue.push_back(i);
        }
    }
    for (size_t next = 0; next < queue.size(); ++next) {
        const size_t i = queue[next];
        if (steps[i] >= limit) continue;
        const auto x = static_cast<int32_t>(i % static_cast<size_t>(width));
        const auto y = static_cast<int32_t>(i / static_cast<size_t>(width));
        for (int32_t dy = -1; dy <= 1; ++dy) {
            for (int32_t dx = -1; dx <= 1; ++dx) {
                const int32_t nx = x + dx, ny = y + dy;
                if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
                const size_t n = static_cast<size_t>(ny) * static_cast<size_t>(width) + static_cast<size_t>(nx);
                if (steps[n] > steps[i] + 1) {
                    steps[n] = steps[i] + 1;
                    queue.push_back(n);
                }
            }
        }
    }
    return steps;
}

}  // namespace

std::string_view ElevationClassName(ElevationClass c) {
    static constexpr std::string_view kNames[kElevationClassCount] = {"sea",       "shore", "low", "hills",
                                                                      "mountains", "rock",  "snow"};
    const auto index = static_cast<int32_t>(c);
    return index >= 0 && index < kElevationClassCount ? kNames[index] : std::string_view();
}

ClassGrid ClassifyElevations(std::span<const int16_t> elevations, int32_t width, int32_t height,
                             std::span<const uint8_t> waterMask, const ElevationClassOptions& options) {
    assert(elevations.size() == static_cast<size_t>(width) * static_cast<size_t>(height));
    assert(waterMask.empty() || waterMask.size() == elevations.size());
    ClassGrid grid(width, height, Code(ElevationClass::kLow));
    if (elevations.empty()) return grid;
    const std::vector<uint8_t> sea = FindSea(elevations, width, height, waterMask);
    const std::vector<int32_t> steps = StepsFromSea(sea, width, height, options.shorePosts);
    // Steep when sqrt(dx^2 + dy^2) / (span x spacing) > percent / 100, with
    // span 2 for central differences and 1 at an edge; compared squared,
    // the left side in whole numbers, so that only one rounding is made.
    const double percent = options.rockSlopePercent;
    const auto limit = [&](int span) {
        const double run = span * options.postSpacingFeet;
        return percent * percent * run * run;
    };
    const double limits[3] = {0, limit(1), limit(2)};
    const auto at = [&](int32_t x, int32_t y) {
        return static_cast<int64_t>(
            elevations[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]);
    };
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const size_t i = grid.IndexOf(x, y);
            const int32_t feet = elevations[i];
            ElevationClass c = ElevationClass::kLow;
            if (sea[i] != 0) {
                c = ElevationClass::kSea;
            } else if (steps[i] <= options.shorePosts) {
                c = ElevationClass::kShore;
            } else {
                const int32_t west = x > 0 ? x - 1 : x, east = x + 1 < width ? x + 1 : x;
                const int32_t south = y > 0 ? y - 1 : y, north = y + 1 < height ? y + 1 : y;
                const int64_t dx = at(east, y) - at(west, y), dy = at(x, north) - at(x, south);
                const int spanX = east - west, spanY = north - south;
                // Scaled to the larger span so that one limit serves both.
                const int span = spanX > spanY ? spanX : spanY;
                const int64_t sx = spanX == span || spanX == 0 ? dx : dx * span / spanX;
                const int64_t sy = spanY == span || spanY == 0 ? dy : dy * span / spanY;
                const bool steep = span > 0 && static_cast<double>((sx * sx + sy * sy) * 10000) > limits[span];
                if (steep) {
                    c = ElevationClass::kRock;
                } else if (feet >= options.snowFromFeet) {
                    c = ElevationClass::kSnow;
                } else if (feet >= options.mountainsFromFeet) {
                    c = ElevationClass::kMountains;
                } else if (feet >= options.hillsFromFeet) {
                    c = ElevationClass::kHills;
                }
            }
            grid.codes[i] = Code(c);
        }
    }
    return grid;
}

}  // namespace kestrel::landport
