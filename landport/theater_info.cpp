#include "landport/theater_info.h"

#include <algorithm>

#include "core/file_system.h"
#include "core/open_theater.h"
#include "core/theater_files.h"
#include "core/theater_palette.h"
#include "core/worker_pool.h"
#include "landport/exit_status.h"
#include "landport/gdal_library.h"
#include "landport/level_grid.h"
#include "landport/number_text.h"
#include "landport/theater_info_json.h"
#include "landport/theater_location.h"
#include "landport/theater_words.h"

namespace kestrel::landport {
namespace {

LevelInfo ReadLevel(const OpenedTheater& theater, int lod, const RunContext& run) {
    LevelInfo info;
    if (theater.levels[static_cast<size_t>(lod)].files == LevelFiles::kNone) return info;
    TheaterLClass level;
    if (!LoadLevelElevations(theater.location.terrainFolder, lod, level, run, info.problem)) {
        info.state = InfoState::kDamaged;
        return info;
    }
    const ElevationRange range = RangeOf(level);
    info.state = InfoState::kPresent;
    info.width = level.mapWidth;
    info.lowestFeet = range.lowest;
    info.highestFeet = range.highest;
    return info;
}

PaletteInfo ReadPalette(const OpenedTheater& theater) {
    PaletteInfo info;
    info.bytes = theater.mapSize;
    switch (theater.paletteFound) {
        case PaletteFound::kMissing: break;
        case PaletteFound::kUnreadable:
            info.state = InfoState::kDamaged;
            info.bytes = -1;
            info.problem = ResolvePath(TheaterMapPath(theater.location.terrainFolder)) + " cannot be read";
            break;
        case PaletteFound::kTooShort:
            info.state = InfoState::kDamaged;
            info.problem = "Theater.map holds " + std::to_string(theater.mapSize) + " bytes, fewer than the " +
                           std::to_string(kTheaterMapMinimumSize) + " of a palette";
            break;
        case PaletteFound::kRead:
            info.state = InfoState::kPresent;
            info.entries = static_cast<int>(kTheaterPaletteBytes / 4);
            break;
    }
    return info;
}

GeoreferenceInfo ReadGeoreferenceInfo(const OpenedTheater& theater) {
    GeoreferenceInfo info;
    switch (theater.georeferenceFound) {
        case GeoreferenceFound::kMissing: return info;
        case GeoreferenceFound::kDamaged:
            info.state = InfoState::kDamaged;
            info.problem = GeoreferencePath(theater.location.terrainFolder) + ": " + theater.georeferenceWhy;
            return info;
        case GeoreferenceFound::kRead: break;
    }
    const GeoreferenceRecord& record = theater.georeference;
    info.state = InfoState::kPresent;
    info.crsName = CrsNameOf(record.crsWkt);
    info.crsWkt = record.crsWkt;
    info.units = CrsUnitsOf(record.crsWkt);
    info.originX = record.originX;
    info.originY = record.originY;
    info.spacing = record.spacing;
    info.posts = record.posts;
    return info;
}

// A width of 1024 gives 16 segments; 1000 leaves a remainder of 40 and is reported as none whole.
// Zero is tested first because it would pass the remainder test and print as 0.
std::string SegmentsText(int32_t levelZeroWidth) {
    if (levelZeroWidth == 0) return "unknown (no readable level 0)";
    if (levelZeroWidth % kLevelZeroPostsPerSegment != 0) {
        return "none whole (level 0 is " + std::to_string(levelZeroWidth) + " posts wide, not a multiple of 64)";
    }
    return std::to_string(levelZeroWidth / kLevelZeroPostsPerSegment);
}

std::string LevelText(const LevelInfo& level) {
    switch (level.state) {
        case InfoState::kNone: return "none";
        case InfoState::kDamaged: return "damaged: " + level.problem;
        case InfoState::kPresent: break;
    }
    return std::to_string(level.width) + " x " + std::to_string(level.width) + " posts, " +
           std::to_string(level.lowestFeet) + " to " + std::to_string(level.highestFeet) + " ft";
}

std::string PaletteText(const PaletteInfo& palette) {
    switch (palette.state) {
        case InfoState::kNone: return "none (no Theater.map)";
        case InfoState::kDamaged:
            return (palette.bytes < 0 ? "unreadable (" : "damaged (") + palette.problem + ")";
        case InfoState::kPresent: break;
    }
    return std::to_string(palette.entries) + " entries (Theater.map)";
}

std::string GeoreferenceText(const GeoreferenceInfo& georeference) {
    switch (georeference.state) {
        case InfoState::kNone: return "none";
        case InfoState::kDamaged: return "damaged (" + georeference.problem + ")";
        case InfoState::kPresent: break;
    }
    return georeference.crsName + ", south-west corner " + Number(georeference.originX) + " " +
           Number(georeference.originY) + ", level 0 spacing " + Number(georeference.spacing) + " " +
           georeference.units + ", " + std::to_string(georeference.posts) + " posts";
}

}  // namespace

bool TheaterInfo::Damaged() const {
    return std::any_of(levels.begin(), levels.end(),
                       [](const LevelInfo& level) { return level.state == InfoState::kDamaged; });
}

TheaterInfo ReadTheaterInfo(const OpenedTheater& theater, const RunContext& run) {
    TheaterInfo info;
    info.theaterFolder = theater.location.theaterFolder;
    info.terrainFolder = theater.location.terrainFolder;
    info.levelZeroWidth = theater.levels[0].width;
    for (int lod = 0; lod < kLevelCount; ++lod) info.levels[static_cast<size_t>(lod)] = ReadLevel(theater, lod, run);
    info.palette = ReadPalette(theater);
    info.georeference = ReadGeoreferenceInfo(theater);
    info.journalWaits = theater.journalWaits;
    return info;
}

std::vector<std::string> TheaterInfoLines(const TheaterInfo& info) {
    std::vector<std::string> lines = {"Theater: " + info.theaterFolder, "Terrain: " + info.terrainFolder,
                                      "Segments: " + SegmentsText(info.levelZeroWidth)};
    for (int lod = 0; lod < kLevelCount; ++lod) {
        lines.push_back("Level " + std::to_string(lod) + ": " + LevelText(info.levels[lod]));
    }
    lines.push_back("Palette: " + PaletteText(info.palette));
    lines.push_back("Georeference: " + GeoreferenceText(info.georeference));
    lines.push_back(info.journalWaits ? "Journal: an interrupted run's journal waits: the next run of landtweak, "
                                        "landsmith or landport finishes or undoes it"
                                      : "Journal: none");
    return lines;
}

int PrintTheaterInfo(const InfoOptions& options, const ConsoleOutput& console, const RunEnvironment& environment) {
    StartGdal();
    const std::optional<OpenedTheater> opened = OpenTheaterFor(options.theaterDir, console);
    if (!opened) return kExitTheaterRefused;
    WorkerPool workers(environment.workers);
    const TheaterInfo info = ReadTheaterInfo(*opened, RunContext{&workers, nullptr, nullptr, false});
    if (options.format == InfoFormat::kJson) {
        console.Line(TheaterInfoJson(info));
    } else {
        for (const std::string& line : TheaterInfoLines(info)) console.Line(line);
    }
    if (info.Damaged()) {
        console.Error(info.terrainFolder + ": the theater is damaged (see the levels above)");
        return kExitTheaterRefused;
    }
    return kExitDone;
}

}  // namespace kestrel::landport
