// The theater palette inside Theater.map: 256 entries of red, green, blue and
// a fourth byte at bytes 28 to 1051.  Accepts any Theater.map of at least 1052
// bytes and leaves every other byte of it as it was; refuses shorter files.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "core/error_amounts.h"
#include "core/run_context.h"

namespace kestrel {

inline constexpr size_t kTheaterPaletteBytes = 1024;
inline constexpr size_t kTheaterPaletteOffset = 28;
inline constexpr int64_t kTheaterMapMinimumSize = kTheaterPaletteOffset + kTheaterPaletteBytes;  // 1052

// Same layout as TGAImageClass::palette, so the two copy as one block.
using TheaterPalette = std::array<uint8_t, kTheaterPaletteBytes>;

// Fills palette from the Theater.map at path.  When the file holds no whole
// palette the buffer is all zeros and the result false.
bool ReadTheaterPalette(const std::string& path, std::span<uint8_t, kTheaterPaletteBytes> palette,
                        const RunContext& run = {});

// Puts palette into the Theater.map at path, replacing the file only once
// the new copy is completely written.  Returns 0, or kOneProblem when
// the file is missing, too short to be a Theater.map, or cannot be rewritten.
int WriteTheaterPalette(const std::string& path, std::span<const uint8_t, kTheaterPaletteBytes> palette,
                        const RunContext& run = {});

}  // namespace kestrel
