// Palette offsets and tile offsets moved between a level and a picture or
// grid at the resolution of level 2 (W x W, W = 16 x segments): level L is
// 4 x W / 2^L posts wide, so a source element covers 4 / 2^L posts a side.
// Imports refuse sources that do not have the level's matching width.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "core/error_amounts.h"
#include "core/theater_level.h"
#include "core/theater_palette.h"

namespace kestrel {

// Result of ImportTileOffsets above level 3.
inline constexpr int kTileImportAboveLevel3 = 112;
// Either import returns kOneProblem when the source is not the level's
// source size (the callers check this first, so it only guards against
// misuse).

// The width of the source that fits a level of the given width and lod.
bool SourceFitsLevel(int32_t sourceWidth, int lod, int32_t levelWidth);

// The tile number added at each level: 8192 / 2^L, 0 at level 2.
int32_t TileOffsetBase(int lod);

// Writes the level's palette offsets as "TheaterL%d.tga" in outFolder,
// coloured with the theater palette.  Returns 0, the Create code of
// TGAImageClass (12, 13, 14) or its Save code (1).
int ExportPaletteOffsetImage(const TheaterLClass& level, std::span<const uint8_t, kTheaterPaletteBytes> palette,
                             const std::string& outFolder, const RunContext& run = {});

}  // namespace kestrel
