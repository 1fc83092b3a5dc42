// A level of a theater as landport hands it to GDAL: its elevations loaded
// through the core, and where its post grid lies (the theater's record, or
// a local grid in feet at the simulator's own spacing).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/open_theater.h"
#include "core/run_context.h"
#include "core/theater_level.h"
#include "formats/theater_georeference.h"

namespace kestrel::landport {

// Level lod of the terrain folder (LoadTheaterLevel), keeping only its
// elevations.
bool LoadLevelElevations(const std::string& terrainFolder, int lod, TheaterLClass& level, const RunContext& run,
                         std::string& why);

struct ElevationRange {
    int16_t lowest = 0;
    int16_t highest = 0;
};
ElevationRange RangeOf(const TheaterLClass& level);

// The record of the folder when there is one that describes a level 0 of
// levelZeroWidth posts.  note: why a record there is not used ("" when
// there is none or it is used).
std::optional<GeoreferenceRecord> FittingGeoreference(const std::string& folder, int32_t levelZeroWidth,
                                                      std::string& note);
// The same for the record the theater was opened with and its level 0.
std::optional<GeoreferenceRecord> FittingGeoreference(const OpenedTheater& theater, std::string& note);

struct LevelGeoreference {
    std::string crsWkt;  // "" for a grid without CRS
    double transform[6] = {};
    double spacing = 0;
    bool local = true;  // no record: feet at the simulator's spacing, origin 0 0
};

// Level lod, width posts wide, north up: the record's origin with 2^lod times
// its spacing, or the local grid when there is no record.
LevelGeoreference GeoreferenceOfLevel(const std::optional<GeoreferenceRecord>& record, int lod, int32_t width);

// "WGS 84 / UTM zone 10N", or "no CRS".
std::string CrsNameOf(const std::string& wkt);

// The unit of a record's numbers: "metre", "US survey foot", or "source
// units" for a grid without CRS.
std::string CrsUnitsOf(const std::string& wkt);

}  // namespace kestrel::landport
