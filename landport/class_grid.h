// A grid of land-class codes on a level's posts: rows south first, as the
// tile-offset components lie, one 32-bit code per post (a raster's class
// value, or an ElevationClass).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kestrel::landport {

struct ClassGrid {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<int32_t> codes;  // width x height

    ClassGrid() = default;
    ClassGrid(int32_t w, int32_t h, int32_t code = 0)
        : width(w), height(h), codes(static_cast<size_t>(w) * static_cast<size_t>(h), code) {}

    size_t IndexOf(int32_t x, int32_t y) const {
        return static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
    }
    int32_t At(int32_t x, int32_t y) const { return codes[IndexOf(x, y)]; }

    bool operator==(const ClassGrid&) const = default;
};

}  // namespace kestrel::landport
