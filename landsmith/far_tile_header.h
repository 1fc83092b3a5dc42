// The DDS surface header of a DXT1 far tile: 124 bytes, without the "DDS "
// magic, all fields 32-bit little-endian.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace kestrel::landsmith {

inline constexpr size_t kFarTileHeaderSize = 124;
using FarTileHeaderBytes = std::array<uint8_t, kFarTileHeaderSize>;

// The "DDS " magic that a standalone DDS file puts in front of the header.
inline constexpr std::array<uint8_t, 4> kDdsMagic = {'D', 'D', 'S', ' '};

// Fills header for an edge x edge DXT1 image.
void FarTileHeader(int32_t edge, FarTileHeaderBytes& header);

}  // namespace kestrel::landsmith
