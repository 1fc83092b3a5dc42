#include "landport/level_grid.h"

#include <algorithm>

#include "core/open_theater.h"
#include "core/theater_files.h"
#include "landport/gdal_library.h"
#include "landport/theater_location.h"

namespace kestrel::landport {

bool LoadLevelElevations(const std::string& terrainFolder, int lod, TheaterLClass& level, const RunContext& run,
                         std::string& why) {
    if (!LoadTheaterLevel(terrainFolder, lod, level, run, why)) return false;
    // Only the elevations are wanted: the rest of a level 0 is several
    // hundred MB at the simulator's sizes.
    level.tileOffsets = {};
    level.paletteOffsets = {};
    level.normalTheta = {};
    level.normalPhi = {};
    return true;
}

ElevationRange RangeOf(const TheaterLClass& level) {
    // On an empty range minmax_element returns end iterators, which must not be dereferenced; such
    // a level reports 0 to 0.
    if (level.elevations.empty()) return {};
    const auto [lowest, highest] = std::minmax_element(level.elevations.begin(), level.elevations.end());
    return {*lowest, *highest};
}

namespace {

std::optional<GeoreferenceRecord> Fitting(GeoreferenceFound found, const GeoreferenceRecord& record,
                                          const std::string& why, const std::string& folder,
                                          int32_t levelZeroWidth, std::string& note) {
    note.clear();
    switch (found) {
        case GeoreferenceFound::kMissing: return std::nullopt;
        case GeoreferenceFound::kDamaged:
            note = GeoreferencePath(folder) + " is damaged (" + why + "): it is not used";
            return std::nullopt;
        case GeoreferenceFound::kRead: break;
    }
    if (record.posts != levelZeroWidth) {
        // A record of another theater (or of this one before a rebuild at
        // another size) would place the grid wrongly.
        note = GeoreferencePath(folder) + " describes a level 0 of " + std::to_string(record.posts) +
               " posts, not " + std::to_string(levelZeroWidth) + ": it is not used";
        return std::nullopt;
    }
    return record;
}

}  // namespace

std::optional<GeoreferenceRecord> FittingGeoreference(const std::string& folder, int32_t levelZeroWidth,
                                                      std::string& note) {
    GeoreferenceRecord record;
    std::string why;
    const GeoreferenceFound found = ReadGeoreference(folder, record, why);
    return Fitting(found, record, why, folder, levelZeroWidth, note);
}

std::optional<GeoreferenceRecord> FittingGeoreference(const OpenedTheater& theater, std::string& note) {
    return Fitting(theater.georeferenceFound, theater.georeference, theater.georeferenceWhy,
                   theater.location.terrainFolder, theater.levels[0].width, note);
}

LevelGeoreference GeoreferenceOfLevel(const std::optional<GeoreferenceRecord>& record, int lod, int32_t width) {
    LevelGeoreference placed;
    // The spacing doubles with each level. Level 3 gives 8, so a recorded spacing of 250 becomes
    // 2000, and a level 512 posts wide with its origin at y 4100000 has its north edge at 4100000
    // + 512 x 2000 = 5124000.
    const double scale = static_cast<double>(1 << lod);
    double originX = 0, originY = 0;
    if (record) {
        placed.crsWkt = record->crsWkt;
        placed.spacing = record->spacing * scale;
        placed.local = false;
        originX = record->originX;
        originY = record->originY;
    } else {
        placed.spacing = kLevelZeroPostSpacingFeet * scale;
    }
    // The origin is the south-west corner; GDAL's transform starts at the
    // north-west one.
    const double transform[6] = {originX, placed.spacing, 0, originY + width * placed.spacing, 0, -placed.spacing};
    std::copy(transform, transform + 6, placed.transform);
    return placed;
}

std::string CrsNameOf(const std::string& wkt) {
    if (wkt.empty()) return "no CRS";
    // The name is not stored separately, so the WKT is parsed again to get it; text GDAL rejects
    // still yields a printable answer.
    const SpatialReference crs = SpatialReferenceFromUser(wkt);
    return crs ? NameOf(crs.get()) : "an unknown CRS";
}

std::string CrsUnitsOf(const std::string& wkt) {
    if (wkt.empty()) return "source units";
    const SpatialReference crs = SpatialReferenceFromUser(wkt);
    return crs ? LinearUnitName(crs.get()) : "units";
}

}  // namespace kestrel::landport
