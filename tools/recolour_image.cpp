/*
 * Exchanges two palette entries of an indexed image, fills a clipped rectangle with one palette
 * index and saves the result; the first failing code is returned.
 */
#include "tools/recolour_image.h"

#include <algorithm>

#include "core/tga_image.h"

namespace kestrel {

int RecolourPaletteOffsetImage(const std::string& inPath, const std::string& outPath, const RecolourOptions& options) {
    TGAImageClass image;
    if (const int code = image.Load(inPath); code != kTgaOk) return code;
    for (int byte = 0; byte < 4; ++byte) {
        std::swap(image.palette[4 * options.swapFirst + byte], image.palette[4 * options.swapSecond + byte]);
    }
    const int64_t side = image.width;
    const auto clip = [side](int64_t value) { return std::clamp<int64_t>(value, 0, side); };
    const int64_t firstRow = clip(options.row);
    // The sum is taken in 64 bits, so a large row plus a large count cannot overflow before it is
    // clipped. With a side of 64, row 60 and rows 10 paint rows 60 to 63.
    const int64_t lastRow = clip(int64_t{options.row} + std::max(options.rows, 0));
    const int64_t firstColumn = clip(options.column);
    const int64_t lastColumn = clip(int64_t{options.column} + std::max(options.columns, 0));
    for (int64_t r = firstRow; r < lastRow; ++r) {
        for (int64_t c = firstColumn; c < lastColumn; ++c) image.pixels[static_cast<size_t>(r * side + c)] = options.paintIndex;
    }
    return image.Save(outPath);
}

}  // namespace kestrel
