// Generates sample texture folders for Landsmith's mode "c": a texture.bin of
// a few sets and day and night DDS textures for its tiles, since the
// simulator's own textures cannot be shipped with the project.
//
// The DDS files are written here without a texture library: uncompressed
// 24 and 32-bit files and DXT1 files from a simple end-point encoder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/bgra_image.h"
#include "formats/dds_header.h"
#include "tools/theater_generator.h"

namespace kestrel {

// A complete DDS file ("DDS " magic, 124-byte header, top level only).
// Uncompressed files carry the pitch of their packed rows; DXT1 needs edges
// that are multiples of 4.
std::vector<uint8_t> BuildSampleDds(const BgraImage& image, DdsWriteFormat format);

// A texture.bin whose sets hold the given tile names (each name at most 19
// characters); every tile gets areaCount area records and pathCount path
// records of filler bytes.
std::vector<uint8_t> BuildSampleTextureBin(const std::vector<std::vector<std::string>>& sets, int32_t areaCount = 1,
                                           int32_t pathCount = 2);

// A textured pattern that differs from tile to tile: a colour per number,
// fields, and noise.  Night images are darker and bluish.
BgraImage MakeSampleTexture(int32_t width, int32_t height, uint32_t number, bool night);

// The name texture.bin gives to tile k of set s: "Tile" s k ".bmp", 12
// characters, so the textures are "Tile" s k ".dds" and "...N.dds".
std::string SampleTileName(int set, int tile);

struct SampleTextureOptions {
    // Tile counts per set; a set may list more than 16 tiles (only the first
    // 16 get tile numbers).  By default set 0 gives every tile number of a
    // sample theater its texture, set 1 leaves numbers without one and set 2
    // lists more than it numbers.
    std::vector<int> tilesPerSet = {kSampleTileNumberCount, 10, 20};
    int32_t textureSize = 64;
    // DDS formats used in turn from tile to tile.
    std::vector<DdsWriteFormat> formats = {DdsWriteFormat::kDxt1, DdsWriteFormat::kBgra32, DdsWriteFormat::kBgr24};
    uint32_t seed = 1;
};

// Writes texture.bin and every tile's day and night texture into folder
// (which must exist; a UTF-8 path).  Returns 0, or non-zero when a file cannot be written.
int GenerateSampleTextures(const std::string& folder, const SampleTextureOptions& options);

}  // namespace kestrel
