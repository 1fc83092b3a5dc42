// The settings of one Landsmith run, filled from the command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "console/tool_settings.h"

namespace kestrel::landsmith {

inline constexpr int16_t kDefaultFarTileSize = 32;

struct LandsmithOptions {
    std::optional<std::string> folder;          // - TERRDATA_PATH, or DDS_FOLDER in mode "c"
    std::optional<std::string> secondFile;      // + ELV_FILE, or TEXBIN_FILE in mode "c"
    std::optional<std::string> tileOffsetFile;  // % TILEOFF_FILE
    std::optional<std::string> dayFile;         // * IN_FT, or OUT_FT in mode "c"
    std::optional<std::string> nightFile;       // / IN_NFT, or OUT_NFT in mode "c"
    std::optional<std::string> tgaFile;         // $ IN_TGA
    int16_t elevationMethod = kDefaultElevationMethod;        // @
    int16_t maximumNormalAngle = kDefaultMaximumPhi;          // !
    int16_t farTileSize = kDefaultFarTileSize;                // w: FarTileSize
    bool writeTestTiles = false;                              // "test": WriteTestTiles
    bool modeC = false;                                       // "c" or "C"
    bool help = false;                                        // ?
    // A ! or w value longer than the 9 characters the tool reads: its switch
    // name, "" when none.
    std::string overlongNumber;
};

}  // namespace kestrel::landsmith
