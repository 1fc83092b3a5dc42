// The failure codes that add up to Landsmith's error number.
#pragma once

#include <cstdint>

namespace kestrel::landsmith {

// texture.bin cannot be opened or is refused (mode "c").
inline constexpr int32_t kErrorTextureBin = 0x2000;
// An output file cannot be created or written.
inline constexpr int32_t kErrorOutputFile = 0x4000;
// A build input is missing or refused before anything is written.
inline constexpr int32_t kErrorBuildInput = 0x1000;
// The far-tile size is not a positive multiple of 4.
inline constexpr int32_t kErrorFarTileSize = 0x8000;

}  // namespace kestrel::landsmith
