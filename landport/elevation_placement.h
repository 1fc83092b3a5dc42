// Where level 0's post grid lies in the source's world: its CRS, south-west
// corner and post spacing, chosen from --origin, --area or the source's own
// extent.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "landport/command_line.h"
#include "landport/gdal_library.h"
#include "formats/theater_georeference.h"

namespace kestrel::landport {

struct GridPlacement {
    SpatialReference crs;  // empty: a local grid (the source has no CRS)
    double originX = 0;    // south-west corner, in the CRS's units
    double originY = 0;
    double spacing = 0;     // level 0's post spacing, in the CRS's units
    int32_t posts = 0;      // level 0's width
    bool trueScale = true;  // spacing is the simulator's own
    // How much larger (above 1) or smaller the theater is drawn than the
    // simulator's true scale, when not at true scale and the CRS tells.
    double scaleRatio = 1;
    std::string how;  // one line for the console: how the grid was placed
    // Why the grid is not in the CRS the source or --srs named ("" when it
    // is), a line for the console.
    std::string scaleNote;
    // For a grid in a source's own units (it has no CRS): what they are on
    // the ground, a line for the console.
    std::string localUnits;
    // The grid is the theater's own (its Theater.geo): the record stays as
    // it is, and posts the source does not cover keep their elevations.
    bool inTheater = false;
    // The grid is the record's own, whose scale was chosen when it was made.
    bool fromRecord = false;
    // Why the theater's record does not place a source that it could have
    // placed ("" when it does, or --origin or --area place the theater), a
    // line for the console: the theater is then placed anew.
    std::string recordUnused;
    // The CRS the source is taken to be in when it names none ("" when it
    // names one or none is known), said in how.
    std::string assumedSourceCrs;
};

// The source's geotransform, made north-up (0, 1, 0, height, 0, -1) for a
// raster that has none (a height map from a paint program: row 0 north).
// True when the source had its own.
bool SourceGeotransform(GDALDatasetH source, double transform[6]);

// Places a grid of posts posts per side: where --origin or --area say, else
// in the theater's record when it has one that fits (theaterRecord), else
// on the source's own extent.  False with why when the options cannot place
// it (an unknown CRS, an --area that is no square, --origin in a geographic
// CRS, ...).
bool PlaceGrid(GDALDatasetH source, const ElevationImportOptions& options, int32_t posts,
               const std::optional<GeoreferenceRecord>& theaterRecord, GridPlacement& placement, std::string& why);

// The size of one source cell in the placement's CRS units (the mean of its
// two sides), for the choice of resampling; 0 when it cannot be told.
double SourceCellSize(GDALDatasetH source, const GridPlacement& placement);

}  // namespace kestrel::landport
