// A guard for raw grids: a 16-bit grid read in the wrong byte order turns
// smooth terrain into noise.  Real terrain changes little from post to post,
// so a grid whose byte-swapped reading is far smoother than its own reading
// was most likely written in the other byte order.
#pragma once

#include <cstdint>
#include <span>

#include <gdal.h>

namespace kestrel::landport {

// The mean absolute step between neighbours along the rows of a 16-bit
// grid (signed or not), as read and byte-swapped.
struct Roughness {
    double asRead = 0;
    double swapped = 0;
};
Roughness MeasureRoughness(std::span<const uint16_t> values, int32_t width, bool isSigned);

// True when the swapped reading is at least this many times smoother.
inline constexpr double kSwappedSmoothnessFactor = 4.0;
bool LooksByteSwapped(const Roughness& roughness);

// Whether source is a 16-bit raw grid whose byte order GDAL takes from a
// header the author wrote (ENVI, EHdr, a raw VRT), the only kind checked:
// formats with their own byte order (GeoTIFF, PNG, .hgt) cannot be wrong.
bool IsRawSixteenBitGrid(GDALDatasetH source);

// Reads up to 256 rows spread over band 1 of source (of a wide grid, the
// middle kMostMeasuredColumns of each) and measures them.  False when they
// cannot be read.
inline constexpr int kMostMeasuredColumns = 16384;
bool MeasureSourceRoughness(GDALDatasetH source, Roughness& roughness);

}  // namespace kestrel::landport
