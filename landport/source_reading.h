// How much of a source an elevation import reads: the window the theater
// covers, at no finer a resolution than its posts need, and refused before
// any pixel is read when even that means decoding more than a run should.
#pragma once

#include <cstdint>
#include <string>

#include <gdal.h>

#include "landport/elevation_placement.h"

namespace kestrel::landport {

// A source with more cells than this a post (along a side) is read at
// kCellsPerPostRead a post, averaged by GDAL (through the source's
// overviews where it has them); coarser sources are read as they are, so
// that their imports stay exactly as before.
inline constexpr double kFarFinerCellsPerPost = 32;
inline constexpr double kCellsPerPostRead = 16;
// The most cells (of every block the read touches) an import decodes.
inline constexpr double kMostDecodedCells = 4294967296.0;

struct SourceRead {
    double cellsPerPost = 0;  // the source's, along a side; 0 when unknown
    // The size the source is read at: its own unless reduced.
    int32_t width = 0;
    int32_t height = 0;
    bool reduced = false;
    // The finest overview that GDAL may read it from (the cost is counted
    // on it), 0 for none.
    int32_t overviewWidth = 0;
};

// Plans the read of band 1 of source onto the placement's grid.  False with
// why (the sizes, and how to make the source readable) when it would decode
// more than kMostDecodedCells.
bool PlanSourceRead(GDALDatasetH source, const GridPlacement& placement, SourceRead& read, std::string& why);

// The run's line for a reduced read, "" for a source read as it is.
std::string SourceReadLine(const SourceRead& read);

}  // namespace kestrel::landport
