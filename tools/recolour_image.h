// Edits a palette-offset image the way a terrain author would in a paint
// program, for the demo: swaps two palette entries and paints a rectangle.
#pragma once

#include <cstdint>
#include <string>

namespace kestrel {

struct RecolourOptions {
    uint8_t swapFirst = 1;    // palette entries whose colours trade places
    uint8_t swapSecond = 96;
    int32_t row = 0;          // painted rectangle, in pixels (row 0 at the bottom)
    int32_t column = 0;
    int32_t rows = 0;
    int32_t columns = 0;
    uint8_t paintIndex = 200;
};

// Loads the indexed TARGA image at inPath, applies options and saves it to
// outPath.  The rectangle is clipped to the image.  Returns 0, or the Load or
// Save code of TGAImageClass.
int RecolourPaletteOffsetImage(const std::string& inPath, const std::string& outPath, const RecolourOptions& options);

}  // namespace kestrel
