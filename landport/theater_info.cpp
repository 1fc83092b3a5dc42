#include "landport/theater_info.h"

#include "core/commit_journal.h"
#include "core/file_commit.h"
#include "core/file_system.h"
#include "core/theater_files.h"
#include "core/theater_palette.h"
#include "core/worker_pool.h"
#include "landport/exit_status.h"
#include "landport/gdal_library.h"
#include "landport/level_grid.h"
#include "landport/number_text.h"
#include "landport/theater_location.h"

namespace kestrel::landport {
namespace {

// The generator and Landtweak count a theater's size in segments of 64
// level-0 posts (16 posts of level 2).
constexpr int32_t kLevelZeroPostsPerSegment = 64;

std::string SegmentsText(int32_t levelZeroWidth) {
    if (levelZeroWidth == 0) return "unknown (no readable level 0)";
    if (levelZeroWidth % kLevelZeroPostsPerSegment != 0) {
        return "none whole (level 0 is " + std::to_string(levelZeroWidth) + " posts wide, not a multiple of 64)";
    }
    return std::to_string(levelZeroWidth / kLevelZeroPostsPerSegment);
}

std::string PaletteText(const std::string& terrainFolder) {
    const std::string path = TheaterMapPath(terrainFolder);
    if (!NameExists(path)) return "none (no Theater.map)";
    const int64_t size = GetFileSize(path);
    if (size < 0) return "unreadable (" + ResolvePath(path) + " cannot be read)";
    if (size < kTheaterMapMinimumSize) {
        return "damaged (Theater.map holds " + std::to_string(size) + " bytes, fewer than the " +
               std::to_string(kTheaterMapMinimumSize) + " of a palette)";
    }
    return std::to_string(kTheaterPaletteBytes / 4) + " entries (Theater.map)";
}

std::string GeoreferenceText(const std::string& terrainFolder) {
    GeoreferenceRecord record;
    std::string why;
    switch (ReadGeoreference(terrainFolder, record, why)) {
        case GeoreferenceRead::kMissing: return "none";
        case GeoreferenceRead::kDamaged: return "damaged (" + GeoreferencePath(terrainFolder) + ": " + why + ")";
        case GeoreferenceRead::kRead: break;
    }
    return CrsNameOf(record.crsWkt) + ", south-west corner " + Number(record.originX) + " " + Number(record.originY) +
           ", level 0 spacing " + Number(record.spacing) + " " + CrsUnitsOf(record.crsWkt) + ", " + std::to_string(record.posts) + " posts";
}

}  // namespace

int PrintTheaterInfo(const InfoOptions& options, const ConsoleOutput& console, const RunEnvironment& environment) {
    StartGdal();
    const std::optional<TheaterLocation> located = LocateTheaterFor(options.theaterDir, console);
    if (!located) return kExitTheaterRefused;
    const TheaterLocation& theater = *located;
    console.Line("Theater: " + theater.theaterFolder);
    console.Line("Terrain: " + theater.terrainFolder);
    console.Line("Segments: " + SegmentsText(theater.levelWidths[0]));

    WorkerPool workers(environment.workers);
    const RunContext run{&workers, nullptr, nullptr, false};
    bool damaged = false;
    for (int lod = 0; lod < kLevelCount; ++lod) {
        const std::string label = "Level " + std::to_string(lod) + ": ";
        if (!NameExists(LevelFilePath(theater.terrainFolder, lod)) &&
            !NameExists(OffsetFilePath(theater.terrainFolder, lod))) {
            console.Line(label + "none");
            continue;
        }
        TheaterLClass level;
        std::string why;
        if (!LoadLevelElevations(theater.terrainFolder, lod, level, run, why)) {
            console.Line(label + "damaged: " + why);
            damaged = true;
            continue;
        }
        const ElevationRange range = RangeOf(level);
        console.Line(label + std::to_string(level.mapWidth) + " x " + std::to_string(level.mapWidth) + " posts, " +
                     std::to_string(range.lowest) + " to " + std::to_string(range.highest) + " ft");
    }
    console.Line("Palette: " + PaletteText(theater.terrainFolder));
    console.Line("Georeference: " + GeoreferenceText(theater.terrainFolder));
    if (JournalWaits(theater.terrainFolder)) {
        console.Line("Journal: an interrupted run's journal waits: the next run of landtweak, landsmith or landport "
                     "finishes or undoes it");
    } else {
        console.Line("Journal: none");
    }
    if (damaged) {
        console.Error(theater.terrainFolder + ": the theater is damaged (see the levels above)");
        return kExitTheaterRefused;
    }
    return kExitDone;
}

}  // namespace kestrel::landport
