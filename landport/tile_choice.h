// Which of its class's tiles each post shows, where a class lists several.
//
// The rule depends only on the post's place in the level-2 grid and on the
// class's code, through integer hashing (no floating point, no library
// hash), so it gives the same bytes on every run and platform and for any
// order of the table's rows.  Tile index i of a class at post (x, y) is
//
//   (C(x) + R(y) + B(x / 8, y / 8)) mod n
//
// with n the class's tile count, C and R sums of hashed steps along the
// columns and rows (a zero step never twice running, so that within a block
// of 8 x 8 posts neighbours along a row or a column differ at least every
// other post), and B a hashed offset per block, which breaks the pattern up
// from block to block.  Along a row or a column no tile of a class with two
// or more tiles covers more than kLongestTileRun posts running, and over a
// large area each tile takes about an equal share.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "landport/class_grid.h"
#include "landport/class_table.h"

namespace kestrel::landport {

inline constexpr int32_t kLongestTileRun = 4;
// A post whose class index is this keeps its tile (the land-cover raster
// does not cover it).
inline constexpr int32_t kKeepTile = -1;

// The choices of one class on a grid of width x height posts.
class TileChoice {
public:
    TileChoice(std::string_view classCode, int32_t tileCount, int32_t width, int32_t height);

    // 0..tileCount-1, the index into the class's tiles at post (x, y).
    int32_t IndexAt(int32_t x, int32_t y) const;

private:
    uint32_t seed_ = 0;
    uint32_t count_ = 1;
    std::vector<uint32_t> columnSums_;  // C(x) mod n
    std::vector<uint32_t> rowSums_;     // R(y) mod n
};

// The tile number of every post: classOfPost holds, per post of a width x
// height grid (rows south first), the index of its class in table, or
// kKeepTile to keep the post's tile in currentTiles.
std::vector<int32_t> ChooseTiles(std::span<const int32_t> classOfPost, int32_t width, int32_t height,
                                 const ClassTable& table, std::span<const int32_t> currentTiles);

}  // namespace kestrel::landport
