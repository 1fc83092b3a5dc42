#include "landport/source_checks.h"

#include "landport/number_text.h"

namespace kestrel::landport {

bool BandHoldsHeights(GDALDatasetH source, std::string& why) {
    const GDALRasterBandH band = GDALGetRasterBand(source, 1);
    const GDALColorTableH table = GDALGetRasterColorTable(band);
    if (table == nullptr || GDALGetRasterColorInterpretation(band) != GCI_PaletteIndex) return true;
    why = "it is an indexed image: its band holds the indices of a palette of " +
          std::to_string(GDALGetColorEntryCount(table)) +
          " colours, not heights (a painted image goes into a theater's colours with landport image import)";
    return false;
}

std::optional<BandScaling> BandScalingOf(GDALDatasetH source) {
    const GDALRasterBandH band = GDALGetRasterBand(source, 1);
    int hasScale = 0, hasOffset = 0;
    BandScaling scaling;
    scaling.scale = GDALGetRasterScale(band, &hasScale);
    scaling.offset = GDALGetRasterOffset(band, &hasOffset);
    if (!hasScale) scaling.scale = 1;
    if (!hasOffset) scaling.offset = 0;
    // Drivers that always answer report 1 and 0: nothing to apply.
    if (scaling.scale == 1 && scaling.offset == 0) return std::nullopt;
    return scaling;
}

BandScaling ScalingToApply(const std::optional<BandScaling>& band, const ElevationImportOptions& options) {
    if (!band || options.zRange) return BandScaling{};
    return *band;
}

std::string ScalingLine(const std::optional<BandScaling>& band, const ElevationImportOptions& options, const char* unit) {
    if (!band) return {};
    const std::string own = "the band's scale " + Number(band->scale) + " and offset " + Number(band->offset);
    if (options.zRange) return "Note: --z-range is used in place of " + own;
    return "Values: " + own + " applied (value x scale + offset, in " + unit + ")";
}

bool ClampingAccepted(int64_t clamped, int64_t clampedLow, int64_t posts, const ElevationImportOptions& options,
                      const char* unit, std::string& why) {
    if (options.clamp || static_cast<double>(clamped) <= kMostClampedShare * static_cast<double>(posts)) return true;
    const std::string share = Fixed(100.0 * static_cast<double>(clamped) / static_cast<double>(posts), 1);
    if (clampedLow == clamped) {
        // Another unit would make these deeper still, or take them as
        // heights: the advice is the source's own no-data value.
        why = Grouped(clamped) + " of " + Grouped(posts) + " posts (" + share +
              " %) would be clamped to -32,768 ft, the lowest a theater holds: does the source mark cells without data with"
              " a value (such as -9999 or -32768) that it does not declare?  Declare it in a copy"
              " (gdal_translate -a_nodata VALUE SOURCE COPY.tif) and import that (--clamp imports them clamped)."
              "  Nothing was changed.";
        return false;
    }
    why = Grouped(clamped) + " of " + Grouped(posts) + " posts (" + share +
          " %) would be clamped to -32,768..32,767 ft, so its values are most likely not heights in " + unit +
          ": give --z-range LOW HIGH for a normalised 16-bit height map, or --units for the unit its heights are in"
          " (--clamp imports them clamped).  Nothing was changed.";
    return false;
}

}  // namespace kestrel::landport
