/*
 * Turns grid positions into four-number keys and copies four quadrant images into one tile;
 * neither function checks its spans, so callers must supply full-sized ones.
 */
#include "landsmith/far_tile_assembly.h"

#include <cstring>

namespace kestrel::landsmith {

FarTileKey FarTileKeyAt(std::span<const int32_t> source, int32_t sourceWidth, int32_t column, int32_t row,
                        int32_t subtract) {
    const size_t stride = static_cast<size_t>(sourceWidth);
    // For column 3, row 1 and a width of 8, south is 2 * 8 + 6 = 22 and north is 30, so the key
    // reads entries 22, 23, 30 and 31.
    const size_t south = static_cast<size_t>(2 * row) * stride + static_cast<size_t>(2 * column);
    const size_t north = south + stride;
    // Wraps like the 32-bit difference it stands for.
    const auto less = [subtract](int32_t value) {
        return static_cast<int32_t>(static_cast<uint32_t>(value) - static_cast<uint32_t>(subtract));
    };
    return {less(source[south]), less(source[south + 1]), less(source[north]), less(source[north + 1])};
}

void AssembleFarTile(std::span<const uint8_t> q0, std::span<const uint8_t> q1, std::span<const uint8_t> q2,
                     std::span<const uint8_t> q3, int32_t edge, std::span<uint8_t> tile) {
    const size_t half = static_cast<size_t>(edge / 2);
    const size_t quadrantRow = half * 4;
    // For edge 32, half is 16, a quadrant row 64 bytes and a tile row 128, so the lower half
    // starts at byte 2048.
    const size_t tileRow = quadrantRow * 2;
    for (size_t y = 0; y < half; ++y) {
        uint8_t* upper = tile.data() + y * tileRow;
        uint8_t* lower = tile.data() + (y + half) * tileRow;
        std::memcpy(upper, q2.data() + y * quadrantRow, quadrantRow);
        std::memcpy(upper + quadrantRow, q3.data() + y * quadrantRow, quadrantRow);
        std::memcpy(lower, q0.data() + y * quadrantRow, quadrantRow);
        std::memcpy(lower + quadrantRow, q1.data() + y * quadrantRow, quadrantRow);
    }
}

}  // namespace kestrel::landsmith
