// Far tiles laid out as atlases: images that hold many E x E tiles in rows,
// left to right and top to bottom in the order given, as many tiles a row as
// make the image about square.  A list too long for one image of
// kAtlasMaxEdge pixels a side is split into as few atlases of equal share as
// hold it.
//
// An atlas is made of the tiles' DXT1 blocks themselves, moved and not
// re-encoded, so that a standard DDS file of it holds exactly the blocks of
// the far-tile file, and decoding it gives exactly the tiles' pixels.  Cells
// after the last tile hold fully transparent blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kestrel::landport {

// A side that every paint program opens and that a decoded atlas (4 bytes a
// pixel) keeps within 256 MB.
inline constexpr int32_t kAtlasMaxEdge = 8192;

struct AtlasPlan {
    size_t first = 0;  // the atlas holds tiles first .. first + count - 1 of the list
    size_t count = 0;
    int32_t columns = 0;  // tiles a row
    int32_t rows = 0;

    // Where the list's tile first + i lies, in tiles.
    int32_t ColumnOf(size_t i) const { return static_cast<int32_t>(i % static_cast<size_t>(columns)); }
    int32_t RowOf(size_t i) const { return static_cast<int32_t>(i / static_cast<size_t>(columns)); }
};

// The atlases of tileCount tiles of edge pixels (edge at most maxEdge); none
// for no tiles.
std::vector<AtlasPlan> PlanAtlases(size_t tileCount, int32_t edge, int32_t maxEdge = kAtlasMaxEdge);

// A standard DDS file ("DDS ", a DXT1 header, the blocks) of the atlas:
// tiles holds the plan's tiles one after another, edge x edge / 2 bytes
// each.  file is replaced (its capacity kept).
void BuildAtlasDds(std::span<const uint8_t> tiles, int32_t edge, const AtlasPlan& plan, std::vector<uint8_t>& file);

}  // namespace kestrel::landport
