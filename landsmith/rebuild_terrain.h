// The build mode: every terrain file of a theater rebuilt from its basic
// components (level-0 elevation grid, level-2 tile-offset grid, level-2
// palette-offset image, day and night master far-tile files).
//
// Writes, below the terrain folder: terrain/Theater.L0..L5 and .O0..O5,
// terrain/THEATER.MEA (bordered window), the palette in terrain/Theater.map,
// texture/Fartiles.dds and texture/FartilesN.dds, and with writeTestTiles the
// test tiles in texture/test.  Every input is checked first; a refused input
// writes nothing.
#pragma once

#include <cstdint>
#include <string>

#include "console/tool_settings.h"
#include "core/run_context.h"

namespace kestrel::landsmith {

struct RebuildRequest {
    std::string elevationFile;
    std::string tgaFile;
    std::string terrainFolder;
    std::string tileOffsetFile;
    int16_t elevationMethod = kDefaultElevationMethod;
    int16_t maximumNormalAngle = kDefaultMaximumPhi;
    std::string dayMasterFile;
    std::string nightMasterFile;
    int32_t farTileSize = 32;
    bool writeTestTiles = false;
};

// Returns the error number of the build: the TGA load code when the image
// is refused, 0x100 for each non-fatal problem (THEATER.MEA or a level not
// written, a level whose size does not fit the image, Theater.map not
// valid), or an amount of its own when an input is refused, memory runs out
// or a far-tile file fails (the run then stops).
// Works on the run's workers, reports the core's messages to its reporter,
// and makes a commit of its own for the theater's files.
int32_t RebuildTerrain(const RebuildRequest& request, const RunContext& run);

}  // namespace kestrel::landsmith
