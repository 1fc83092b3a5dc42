/*
 * Writes the header fields one by one at fixed byte offsets, so the layout does not depend on
 * struct padding.
 */
#include "landsmith/far_tile_header.h"

#include "formats/byte_order.h"

namespace kestrel::landsmith {

void FarTileHeader(int32_t edge, FarTileHeaderBytes& header) {
    header.fill(0);
    const auto e = static_cast<uint32_t>(edge);
    StoreLE32(header.data() + 0, 124);
    StoreLE32(header.data() + 4, 0x81007);  // caps, height, width, pixel format, linear size
    StoreLE32(header.data() + 8, e);
    StoreLE32(header.data() + 12, e);
    // Half a byte per pixel, so edge 32 gives 512; the product is taken in 64 bits because a large
    // edge would overflow int32_t.
    StoreLE32(header.data() + 16, static_cast<uint32_t>(static_cast<int64_t>(edge) * edge / 2));
    StoreLE32(header.data() + 72, 32);  // pixel-format size
    StoreLE32(header.data() + 76, 4);   // four-character code present
    header[80] = 'D';
    header[81] = 'X';
    header[82] = 'T';
    header[83] = '1';
    StoreLE32(header.data() + 104, 0x1000);  // texture
}

}  // namespace kestrel::landsmith
