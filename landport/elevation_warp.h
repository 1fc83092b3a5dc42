// The warp of a source raster onto level 0's post grid, and the grid's
// conversion to the theater's 16-bit feet.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <gdal.h>

#include "core/raw_grid_file.h"
#include "landport/command_line.h"
#include "landport/elevation_placement.h"

namespace kestrel::landport {

struct WarpRequest {
    const GridPlacement* placement = nullptr;
    Resampling resampling = Resampling::kAverage;
    // The CRS the source is in when it names none itself ("" when unknown).
    std::string assumedSourceCrs;
    // The size to read the source at, averaged by GDAL (0: its own), for a
    // source far finer than the posts.
    int32_t readWidth = 0;
    int32_t readHeight = 0;
    GDALProgressFunc progress = nullptr;
    void* progressData = nullptr;
};

// Warps band 1 of source onto the placement's grid.  values receives
// posts x posts cells, north row first, NaN where the source has no data or
// does not reach.  False with why (GDAL's reason) on failure.
bool WarpOntoGrid(GDALDatasetH source, const WarpRequest& request, std::vector<float>& values, std::string& why);

struct FeetConversion {
    // The band's own scale and offset, applied to each value first.
    double scale = 1;
    double offset = 0;
    double feetPerUnit = 1;                       // after the z-range
    std::optional<std::array<double, 2>> zRange;  // LOW HIGH of a normalised 16-bit map
    double nodataFeet = 0;
    // The posts to convert, as values (north row first); the others keep
    // what grid holds.  Empty: every post.
    std::span<const uint8_t> covered;
};

struct FeetStatistics {
    int32_t lowest = 0;   // feet, after clamping
    int32_t highest = 0;
    int64_t clamped = 0;  // posts beyond -32768 .. 32767 ft
    int64_t clampedLow = 0;  // of them, those below -32768 ft
    int64_t noData = 0;   // posts without data (given --nodata)
};

// The warped cells (north row first) as the theater's level-0 grid (row 0
// south): each in feet, rounded half away from zero and clamped to 16 bits.
// A grid of posts x posts already keeps its posts that are not covered.
FeetStatistics ConvertToFeet(std::span<const float> values, int32_t posts, const FeetConversion& conversion,
                             ElevationGrid& grid);

}  // namespace kestrel::landport
