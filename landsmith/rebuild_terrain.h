// The build mode: every terrain file of a theater rebuilt from its basic
// components.
#pragma once

#include <cstdint>
#include <string>

namespace kestrel::landsmith {

struct RebuildRequest {
    std::string elevationFile;
    std::string tgaFile;
    std::string terrainFolder;
    std::string tileOffsetFile;
    int16_t elevationMethod = 1;
    int16_t maximumNormalAngle = 52;
    std::string dayMasterFile;
    std::string nightMasterFile;
    int32_t farTileSize = 32;
    bool writeTestTiles = false;
};

// Returns the error number of the build.
int32_t RebuildTerrain(const RebuildRequest& request);

}  // namespace kestrel::landsmith
