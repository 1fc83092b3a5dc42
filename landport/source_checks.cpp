#include "landport/source_checks.h"

#include <cstdio>

namespace kestrel::landport {
namespace {

std::string Number(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.10g", value);
    return text;
}

}  // namespace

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

BandScaling ScalingToApply(const std::optional<BandScaling>& band, const LandportOptions& options) {
    if (!band || options.zRange) return BandScaling{};
    return *band;
}

std::string ScalingLine(const std::optional<BandScaling>& band, const LandportOptions& options, const char* unit) {
    if (!band) return {};
    const std::string own = "the band's scale " + Number(band->scale) + " and offset " + Number(band->offset);
    if (options.zRange) return "Note: --z-range is used in place of " + own;
    return "Values: " + own + " applied (value x scale + offset, in " + unit + ")";
}

}  // namespace kestrel::landport
