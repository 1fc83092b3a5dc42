#include "core/open_theater.h"

#include <vector>

#include "core/file_commit.h"
#include "core/file_system.h"
#include "core/theater_files.h"
#include "os/read_only_file.h"

namespace kestrel {
namespace {

// A record is a few hundred bytes of WKT; anything far larger is no record.
constexpr int64_t kLargestGeoreference = 1 << 20;

LevelFound FindLevel(const std::string& terrainFolder, int lod) {
    const std::string levelFile = LevelFilePath(terrainFolder, lod);
    const std::string offsetFile = OffsetFilePath(terrainFolder, lod);
    const bool levelNamed = NameExists(levelFile);
    const bool offsetNamed = NameExists(offsetFile);
    if (!levelNamed && !offsetNamed) return {LevelFiles::kNone, 0};
    if (!levelNamed) return {LevelFiles::kOnlyOffsetFile, 0};
    if (!offsetNamed) return {LevelFiles::kOnlyLevelFile, 0};
    // As LocateTheater measures it: both readable, the offset file of a
    // level's size.
    const int32_t width = FileExists(levelFile) && FileExists(offsetFile)
                              ? LevelWidthForOffsetFileSize(GetFileSize(offsetFile))
                              : 0;
    return width != 0 ? LevelFound{LevelFiles::kPair, width} : LevelFound{LevelFiles::kNoLevelSize, 0};
}

void FindLevels(const std::string& terrainFolder, std::array<LevelFound, kLevelCount>& levels,
                std::array<int32_t, kLevelCount>& widths) {
    for (int lod = 0; lod < kLevelCount; ++lod) {
        const auto at = static_cast<size_t>(lod);
        levels[at] = FindLevel(terrainFolder, lod);
        widths[at] = levels[at].width;
    }
}

}  // namespace

bool OpenedTheater::HasLevel(int lod) const {
    return lod >= 0 && lod < kLevelCount && levels[static_cast<size_t>(lod)].files == LevelFiles::kPair;
}

Result<TheaterLocation> FindTheater(const std::string& path) {
    TheaterLocation location;
    std::string why;
    if (!LocateTheater(path, location, why)) return Problem{.kind = ProblemKind::kRefused, .file = path, .detail = why};
    return location;
}

TheaterLocation TerrainFolderAsGiven(const std::string& terrainFolder) {
    TheaterLocation location;
    location.terrainFolder = terrainFolder;
    location.theaterFolder = FolderOf(terrainFolder);
    std::array<LevelFound, kLevelCount> levels{};
    FindLevels(terrainFolder, levels, location.levelWidths);
    return location;
}

OpenedTheater OpenTheater(const TheaterLocation& where) {
    OpenedTheater theater;
    theater.location = where;
    const std::string& terrain = where.terrainFolder;
    FindLevels(terrain, theater.levels, theater.location.levelWidths);

    const std::string map = TheaterMapPath(terrain);
    if (NameExists(map)) {
        theater.mapSize = GetFileSize(map);
        if (theater.mapSize < 0) {
            theater.paletteFound = PaletteFound::kUnreadable;
        } else if (theater.mapSize < kTheaterMapMinimumSize) {
            theater.paletteFound = PaletteFound::kTooShort;
        } else {
            theater.paletteFound =
                ReadTheaterPalette(map, theater.palette) ? PaletteFound::kRead : PaletteFound::kUnreadable;
        }
    }

    theater.georeferenceFound = ReadGeoreference(terrain, theater.georeference, theater.georeferenceWhy);
    theater.journalWaits = JournalWaits(terrain);
    return theater;
}

std::string GeoreferencePath(const std::string& terrainFolder) {
    return JoinPath(terrainFolder, kGeoreferenceFileName);
}

GeoreferenceFound ReadGeoreference(const std::string& terrainFolder, GeoreferenceRecord& record, std::string& why) {
    const std::string path = ResolvePath(GeoreferencePath(terrainFolder));
    if (!NameExists(path)) return GeoreferenceFound::kMissing;
    std::vector<uint8_t> bytes;
    int error = 0;
    if (!ReadWholeFile(path, bytes, kLargestGeoreference, &error)) {
        why = "cannot be read";
        return GeoreferenceFound::kDamaged;
    }
    if (!ParseGeoreference(std::string(bytes.begin(), bytes.end()), record, why)) return GeoreferenceFound::kDamaged;
    return GeoreferenceFound::kRead;
}

}  // namespace kestrel
