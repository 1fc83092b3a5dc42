// DXT1 encoding of square 32-bit tiles with NVIDIA Texture Tools' fast block
// compressor: blocks of 4 x 4 pixels in row-major order, 8 bytes each, no
// header, pixels passed unchanged (no gamma change, no resize, no dithering).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kestrel::landsmith {

// Encodes an edge x edge image (blue, green, red, alpha), taking its buffer.
// Returns the byte count of blocks, edge x edge / 16 x 8, or 0 with blocks
// empty when edge is not a positive multiple of 4, the image is too short or
// the encoder fails.
size_t EncodeDxt1(std::vector<uint8_t>& blocks, int32_t edge, std::vector<uint8_t>&& pixels);

// Encodes count edge x edge tiles stored one after the other in one call;
// the blocks of each tile follow each other, as separate calls would give.
size_t EncodeDxt1Tiles(std::vector<uint8_t>& blocks, int32_t edge, int32_t count, std::span<const uint8_t> pixels);

}  // namespace kestrel::landsmith
