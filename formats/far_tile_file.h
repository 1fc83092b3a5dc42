// The far-tile files of a theater, texture/Fartiles.dds (day) and
// texture/FartilesN.dds (night): the 124-byte DDS surface header of one
// E x E DXT1 tile, without the "DDS " magic in front, then every far tile as
// E x E / 2 bytes of DXT1 blocks (rows of blocks from the tile's top row
// down), far tile k at byte 124 + k x E x E / 2.
//
// The edge E is a positive multiple of 4 (whole DXT1 blocks) of at most
// kFarTileMaxEdge.  Every program checks it with CheckFarTileEdge and words
// and answers a refusal its own way.
//
// The reader accepts: header size 124, pixel-format size 32, the
// four-character code "DXT1" with its flag, width equal to height, an edge
// that CheckFarTileEdge lets through, and a file that is the header and
// whole tiles.
// It refuses: a file shorter than the header; one that starts with the
// "DDS " magic (a standalone texture, not a far-tile file); another header
// size, pixel format or an edge out of range; and a size that ends inside a
// tile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "formats/dds_header.h"

namespace kestrel {

// The largest far tile a build makes and a reader takes.
inline constexpr int32_t kFarTileMaxEdge = 4096;

enum class FarTileEdgeCheck { kFits, kNotPositiveMultipleOf4, kTooLarge };

constexpr FarTileEdgeCheck CheckFarTileEdge(int32_t edge) {
    if (edge <= 0 || edge % 4 != 0) return FarTileEdgeCheck::kNotPositiveMultipleOf4;
    if (edge > kFarTileMaxEdge) return FarTileEdgeCheck::kTooLarge;
    return FarTileEdgeCheck::kFits;
}

// The header the far-tile files start with (and, behind the "DDS " magic,
// each standalone far tile): an edge x edge DXT1 image.
DdsHeaderBytes FarTileFileHeader(int32_t edge);

struct FarTileFile {
    int32_t edge = 0;       // E
    int64_t tileCount = 0;  // the far tiles that follow the header

    size_t TileBytes() const { return static_cast<size_t>(edge) * static_cast<size_t>(edge) / 2; }
    uint64_t TileOffset(int64_t tile) const {
        return kDdsHeaderSize + static_cast<uint64_t>(tile) * static_cast<uint64_t>(TileBytes());
    }
};

// Reads the layout from the file's first bytes (at least the header; more
// are not looked at) and its size.  False with why when the file is no
// far-tile file or is damaged; file is then empty.
bool ParseFarTileFileHeader(std::span<const uint8_t> start, int64_t fileSize, FarTileFile& file, std::string& why);

}  // namespace kestrel
