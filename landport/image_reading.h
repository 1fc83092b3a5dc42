// A painted image read through GDAL: any raster it reads (PNG, TGA plain or
// run-length, BMP, ...) as colours, rows top first, whatever its kind:
// indexed with any number of entries, grey, or true colour with or without
// alpha.  TGA and BMP rows come in the order their headers give.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gdal.h>

#include "core/theater_palette.h"
#include "landport/palette_matching.h"

namespace kestrel::landport {

// How the image holds its colours, for the messages.
enum class ImageKind { kIndexed, kGrey, kTrueColour };
const char* ImageKindName(ImageKind kind, bool alpha);

struct ReadImage {
    RgbImage rgb;
    ImageKind kind = ImageKind::kTrueColour;
    // For an indexed image: the pixels' indices and its colour table as a
    // theater palette (red, green, blue, 255; entries it lacks are black).
    std::vector<uint8_t> indices;
    TheaterPalette palette{};
    int paletteEntries = 0;
};

// Refuses, before a pixel is read, an image larger than the theater's
// largest level (largestLevel posts a side): no level takes it, and reading
// it whole could take more memory than the machine has.
bool ImageFitsLevels(GDALDatasetH dataset, int32_t largestLevel, std::string& why);

// Reads band by band; false with why when the raster is no 8-bit image.
bool ReadPaintedImage(GDALDatasetH dataset, ReadImage& image, std::string& why);

}  // namespace kestrel::landport
