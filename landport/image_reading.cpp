#include "landport/image_reading.h"

#include <algorithm>
#include <new>

#include "landport/gdal_library.h"
#include "landport/number_text.h"

namespace kestrel::landport {
namespace {

GDALRasterBandH BandOf(GDALDatasetH dataset, GDALColorInterp wanted) {
    for (int i = 1; i <= GDALGetRasterCount(dataset); ++i) {
        GDALRasterBandH band = GDALGetRasterBand(dataset, i);
        if (GDALGetRasterColorInterpretation(band) == wanted) return band;
    }
    return nullptr;
}

bool ReadBand(GDALRasterBandH band, int32_t width, int32_t height, std::vector<uint8_t>& values) {
    values.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    return GDALRasterIO(band, GF_Read, 0, 0, width, height, values.data(), width, height, GDT_Byte, 0, 0) == CE_None;
}

bool Unreadable(std::string& why) {
    why = "its pixels cannot be read" + (LastGdalError().empty() ? std::string() : " (" + LastGdalError() + ")");
    return false;
}

}  // namespace

const char* ImageKindName(ImageKind kind, bool alpha) {
    switch (kind) {
        case ImageKind::kIndexed: return "indexed";
        case ImageKind::kGrey: return alpha ? "grey with alpha" : "grey";
        case ImageKind::kTrueColour: return alpha ? "true colour with alpha" : "true colour";
    }
    return "";
}

bool ImageFitsLevels(GDALDatasetH dataset, int32_t largestLevel, std::string& why) {
    const int32_t width = GDALGetRasterXSize(dataset), height = GDALGetRasterYSize(dataset);
    if (width <= largestLevel && height <= largestLevel) return true;
    why = "it is " + Grouped(width) + " x " + Grouped(height) + " pixels, larger than the theater's largest level (" +
          Grouped(largestLevel) + " x " + Grouped(largestLevel) +
          " posts): an image for a level is as wide as the level.  Nothing was read.";
    return false;
}

bool ReadPaintedImage(GDALDatasetH dataset, ReadImage& image, std::string& why) {
    const int32_t width = GDALGetRasterXSize(dataset);
    const int32_t height = GDALGetRasterYSize(dataset);
    const int bands = GDALGetRasterCount(dataset);
    if (bands < 1 || width <= 0 || height <= 0) {
        why = "it holds no image";
        return false;
    }
    GDALRasterBandH first = GDALGetRasterBand(dataset, 1);
    for (int i = 1; i <= bands; ++i) {
        if (GDALGetRasterDataType(GDALGetRasterBand(dataset, i)) != GDT_Byte) {
            why = std::string("its pixels are ") + GDALGetDataTypeName(GDALGetRasterDataType(GDALGetRasterBand(dataset, i))) +
                  ", not the 8 bits a channel of a paint program's colours has";
            return false;
        }
    }
    try {
        RgbImage& rgb = image.rgb;
        rgb.width = width;
        rgb.height = height;
        const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
        rgb.colours.assign(count, 0);
        rgb.transparent.clear();
        std::vector<uint8_t> values;

        GDALRasterBandH alpha = BandOf(dataset, GCI_AlphaBand);
        if (alpha != nullptr) {
            if (!ReadBand(alpha, width, height, values)) return Unreadable(why);
            rgb.transparent.resize(count);
            for (size_t i = 0; i < count; ++i) rgb.transparent[i] = values[i] == 0 ? 1 : 0;
        }

        GDALColorTableH table = GDALGetRasterColorTable(first);
        if (table != nullptr && GDALGetRasterColorInterpretation(first) == GCI_PaletteIndex) {
            image.kind = ImageKind::kIndexed;
            if (!ReadBand(first, width, height, image.indices)) return Unreadable(why);
            image.paletteEntries = std::min(GDALGetColorEntryCount(table), 256);
            image.palette.fill(0);
            std::array<uint32_t, 256> colourOf{};
            for (int i = 0; i < 256; ++i) {
                image.palette[4 * static_cast<size_t>(i) + 3] = 255;
                if (i >= image.paletteEntries) continue;
                const GDALColorEntry* entry = GDALGetColorEntry(table, i);
                image.palette[4 * static_cast<size_t>(i)] = static_cast<uint8_t>(entry->c1);
                image.palette[4 * static_cast<size_t>(i) + 1] = static_cast<uint8_t>(entry->c2);
                image.palette[4 * static_cast<size_t>(i) + 2] = static_cast<uint8_t>(entry->c3);
                colourOf[static_cast<size_t>(i)] =
                    uint32_t(entry->c1 & 0xFF) << 16 | uint32_t(entry->c2 & 0xFF) << 8 | uint32_t(entry->c3 & 0xFF);
                // An entry its table makes wholly transparent (a PNG's tRNS).
                if (entry->c4 == 0) {
                    if (rgb.transparent.empty()) rgb.transparent.assign(count, 0);
                    for (size_t p = 0; p < count; ++p) {
                        if (image.indices[p] == i) rgb.transparent[p] = 1;
                    }
                }
            }
            for (size_t i = 0; i < count; ++i) rgb.colours[i] = colourOf[image.indices[i]];
            return true;
        }

        GDALRasterBandH red = BandOf(dataset, GCI_RedBand);
        GDALRasterBandH green = BandOf(dataset, GCI_GreenBand);
        GDALRasterBandH blue = BandOf(dataset, GCI_BlueBand);
        if (red == nullptr || green == nullptr || blue == nullptr) {
            if (bands >= 3 && alpha != GDALGetRasterBand(dataset, 1)) {
                red = GDALGetRasterBand(dataset, 1);
                green = GDALGetRasterBand(dataset, 2);
                blue = GDALGetRasterBand(dataset, 3);
            } else {
                // Grey: one band (and perhaps alpha).
                image.kind = ImageKind::kGrey;
                if (!ReadBand(first, width, height, values)) return Unreadable(why);
                for (size_t i = 0; i < count; ++i) rgb.colours[i] = uint32_t{values[i]} * 0x010101u;
                return true;
            }
        }
        image.kind = ImageKind::kTrueColour;
        int shift = 16;
        for (GDALRasterBandH band : {red, green, blue}) {
            if (!ReadBand(band, width, height, values)) return Unreadable(why);
            for (size_t i = 0; i < count; ++i) rgb.colours[i] |= uint32_t{values[i]} << shift;
            shift -= 8;
        }
        return true;
    } catch (const std::bad_alloc&) {
        why = "no memory for an image of " + std::to_string(width) + " x " + std::to_string(height) + " pixels";
        return false;
    }
}

}  // namespace kestrel::landport
