// What an elevation source's band says about its own values, and the
// judgments an import makes on them before any file of the theater is
// touched.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <gdal.h>

#include "landport/command_line.h"

namespace kestrel::landport {

// Refuses a band that holds no heights: the palette indices of an indexed
// image (a painted map, whose heights would be its colours' numbers).
bool BandHoldsHeights(GDALDatasetH source, std::string& why);

// A band's scale and offset (value x scale + offset is the height in the
// band's unit), when GDAL reports either; an unscaled band has none.
struct BandScaling {
    double scale = 1;
    double offset = 0;
};
std::optional<BandScaling> BandScalingOf(GDALDatasetH source);

// The scaling the import applies: the band's own, unless --z-range maps the
// values (the user's explicit mapping wins over the band's metadata).
BandScaling ScalingToApply(const std::optional<BandScaling>& band, const ElevationImportOptions& options);

// The line that tells what became of the band's scaling, "" when it has
// none.
std::string ScalingLine(const std::optional<BandScaling>& band, const ElevationImportOptions& options, const char* unit);

// More than this share of the posts clamped to 16 bits means the values
// were most likely taken in the wrong unit or mapping.
inline constexpr double kMostClampedShare = 0.001;

// Whether an import that clamps clamped of posts posts may go on: a few
// spikes may, a wrong unit may not unless --clamp is given.  False with why
// (the count, and what to give instead).  clampedLow: of them, those below
// -32,768 ft, which no unit explains but a value that marks cells without
// data (-9999) the source does not declare.
bool ClampingAccepted(int64_t clamped, int64_t clampedLow, int64_t posts, const ElevationImportOptions& options,
                      const char* unit, std::string& why);

}  // namespace kestrel::landport
