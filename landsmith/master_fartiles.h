// Mode "c": the day and night master far-tile files, made from texture.bin
// and a folder of DDS textures.
//
// Entry t of each file holds the texture of tile number t scaled to
// E/2 x E/2 pixels of 32 bits (E = the far-tile size), E^2 bytes, at byte
// E^2 x t; tile numbers without a texture, and textures that cannot be read,
// get an entry of zero bytes.  Both files hold 16 entries per set.
#pragma once

#include <cstdint>
#include <string>

#include "core/run_context.h"

namespace kestrel::landsmith {

// Returns the error number: 0, kErrorTextureBin when texture.bin cannot be
// opened or is refused (no output is created), kErrorOutputFile when an
// output cannot be written (old outputs are left as they were), or
// kErrorFarTileSize when farTileSize is not a positive multiple of 4.
int32_t BuildMasterFartiles(const std::string& textureBinPath, const std::string& ddsFolder,
                            const std::string& dayPath, const std::string& nightPath, int32_t farTileSize,
                            const RunContext& run);

}  // namespace kestrel::landsmith
