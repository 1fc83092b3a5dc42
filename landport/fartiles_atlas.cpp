#include "landport/fartiles_atlas.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

#include "formats/dds_header.h"

namespace kestrel::landport {
namespace {

constexpr size_t kBlockBytes = 8;

// Both end points 0 (black), so the block is in DXT1's three-colour mode,
// and every index 3: transparent black.
constexpr uint8_t kTransparentBlock[kBlockBytes] = {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};

// The least s with s x s >= n.
size_t CeilSqrt(size_t n) {
    size_t s = static_cast<size_t>(std::sqrt(static_cast<double>(n)));
    while (s * s < n) ++s;
    while (s > 0 && (s - 1) * (s - 1) >= n) --s;
    return s;
}

}  // namespace

std::vector<AtlasPlan> PlanAtlases(size_t tileCount, int32_t edge, int32_t maxEdge) {
    assert(edge > 0 && edge <= maxEdge);
    std::vector<AtlasPlan> plans;
    if (tileCount == 0) return plans;
    const size_t perSide = static_cast<size_t>(maxEdge / edge);
    const size_t perAtlas = perSide * perSide;
    const size_t atlases = (tileCount + perAtlas - 1) / perAtlas;
    // Equal shares: the first tileCount % atlases atlases take one more.
    size_t first = 0;
    for (size_t index = 0; index < atlases; ++index) {
        AtlasPlan plan;
        plan.first = first;
        plan.count = tileCount / atlases + (index < tileCount % atlases ? 1 : 0);
        first += plan.count;
        // count <= perSide^2, so ceil(sqrt(count)) columns fit, and the rows
        // then never exceed the columns.
        plan.columns = static_cast<int32_t>(CeilSqrt(plan.count));
        plan.rows = static_cast<int32_t>((plan.count + static_cast<size_t>(plan.columns) - 1) /
                                         static_cast<size_t>(plan.columns));
        plans.push_back(plan);
    }
    return plans;
}

void BuildAtlasDds(std::span<const uint8_t> tiles, int32_t edge, const AtlasPlan& plan, std::vector<uint8_t>& file) {
    const size_t tileBytes = static_cast<size_t>(edge) * static_cast<size_t>(edge) / 2;
    assert(tiles.size() == plan.count * tileBytes);
    const size_t blockRowsPerTile = static_cast<size_t>(edge) / 4;
    const size_t tileRowBytes = blockRowsPerTile * kBlockBytes;  // one row of a tile's blocks
    const size_t columns = static_cast<size_t>(plan.columns);
    const size_t cells = columns * static_cast<size_t>(plan.rows);
    const size_t atlasRowBytes = columns * tileRowBytes;  // one row of the atlas's blocks

    file.clear();
    AppendDdsFileHeader(file, static_cast<uint32_t>(plan.columns * edge), static_cast<uint32_t>(plan.rows * edge),
                        DdsWriteFormat::kDxt1);
    file.resize(kDdsDataOffset + cells * tileBytes);
    uint8_t* const blocks = file.data() + kDdsDataOffset;
    for (size_t cell = 0; cell < cells; ++cell) {
        const size_t column = cell % columns;
        const size_t row = cell / columns;
        uint8_t* const corner = blocks + row * blockRowsPerTile * atlasRowBytes + column * tileRowBytes;
        for (size_t y = 0; y < blockRowsPerTile; ++y) {
            uint8_t* const out = corner + y * atlasRowBytes;
            if (cell < plan.count) {
                std::memcpy(out, tiles.data() + cell * tileBytes + y * tileRowBytes, tileRowBytes);
            } else {
                for (size_t at = 0; at < tileRowBytes; at += kBlockBytes) {
                    std::memcpy(out + at, kTransparentBlock, kBlockBytes);
                }
            }
        }
    }
}

}  // namespace kestrel::landport
