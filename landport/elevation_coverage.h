// Which of level 0's posts a source covers, found from where the source and
// the grid lie (not from the source's values): a post is covered when the
// middle of its cell falls inside the source's extent.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gdal.h>

#include "landport/elevation_placement.h"

namespace kestrel::landport {

struct GridCoverage {
    std::vector<uint8_t> covered;  // posts x posts, north row first (as the warped cells); 1 where covered
    int64_t count = 0;             // posts covered
    bool middleInside = false;     // the source's middle lies on the grid (covered or between posts)
};

// The source's coverage of the placement's grid.  assumedSourceCrs: the
// CRS the source is in when it names none itself ("" when unknown).  False
// with why when the grid's posts cannot be carried into the source's cells.
bool MeasureCoverage(GDALDatasetH source, const GridPlacement& placement, const std::string& assumedSourceCrs,
                     GridCoverage& coverage, std::string& why);

}  // namespace kestrel::landport
