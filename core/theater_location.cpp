#include "core/theater_location.h"

#include "core/file_system.h"
#include "core/theater_files.h"
#include "os/read_only_file.h"

namespace kestrel {
namespace {

bool HoldsLevelZero(const std::string& folder) { return FileExists(LevelFilePath(folder, 0)); }

}  // namespace

bool LocateTheater(const std::string& path, TheaterLocation& location, std::string& why) {
    const std::string folder = RemoveTrailingSeparator(path);
    if (KindOfFile(ResolvePath(folder)) != FileKind::kFolder) {
        why = KindOfFile(ResolvePath(folder)) == FileKind::kMissing ? "does not exist" : "is not a folder";
        return false;
    }
    const std::string inner = ResolvePath(TerrainFolderOf(folder));
    if (HoldsLevelZero(inner)) {
        location.terrainFolder = inner;
        location.theaterFolder = folder;
    } else if (HoldsLevelZero(folder)) {
        location.terrainFolder = folder;
        location.theaterFolder = FolderOf(folder);
    } else {
        why = "holds neither a terrain folder with Theater.L0 nor Theater.L0 itself";
        return false;
    }
    for (int lod = 0; lod < kLevelCount; ++lod) {
        const bool pair = FileExists(LevelFilePath(location.terrainFolder, lod)) &&
                          FileExists(OffsetFilePath(location.terrainFolder, lod));
        location.levelWidths[lod] =
            pair ? LevelWidthForOffsetFileSize(GetFileSize(OffsetFilePath(location.terrainFolder, lod))) : 0;
    }
    return true;
}

bool LoadTheaterLevel(const std::string& terrainFolder, int lod, TheaterLClass& level, const RunContext& run,
                      std::string& why) {
    level.lod = lod;
    level.lFilePath = LevelFilePath(terrainFolder, lod);
    level.oFilePath = OffsetFilePath(terrainFolder, lod);
    std::string damage;
    const int result = level.Load(damage, run);
    if (result == kLoadDamaged) {
        why = damage;
        return false;
    }
    if (result != 0) {
        why = "\"" + level.lFilePath + "\": no memory for a level of its size";
        return false;
    }
    return true;
}

}  // namespace kestrel
