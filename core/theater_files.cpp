/*
 * Builds the paths of a theater's files by joining fixed names to a folder from the caller,
 * without touching the disk. Some functions take the theater's folder and others its terrain
 * folder; TerrainFolderOf turns the first into the second.
 */
#include "core/theater_files.h"

#include "core/file_system.h"

namespace kestrel {

std::string TerrainFolderOf(const std::string& theaterFolder) { return JoinPath(theaterFolder, "terrain"); }

std::string TextureFolderOf(const std::string& theaterFolder) { return JoinPath(theaterFolder, "texture"); }

// The level number is not range-checked; it goes into the name in decimal.
std::string LevelFilePath(const std::string& terrainFolder, int lod) {
    return JoinPath(terrainFolder, "Theater.L" + std::to_string(lod));
}

std::string OffsetFilePath(const std::string& terrainFolder, int lod) {
    return JoinPath(terrainFolder, "Theater.O" + std::to_string(lod));
}

std::string TheaterMapPath(const std::string& terrainFolder) { return JoinPath(terrainFolder, "Theater.map"); }

std::string MeaFilePath(const std::string& terrainFolder) { return JoinPath(terrainFolder, "THEATER.MEA"); }

// Takes the theater's folder and adds the texture folder itself, so passing TextureFolderOf's
// result would add it twice.
std::string FarTileFilePath(const std::string& theaterFolder, bool night) {
    return JoinPath(TextureFolderOf(theaterFolder), night ? "FartilesN.dds" : "Fartiles.dds");
}

std::string FarTileScratchPath(const std::string& theaterFolder, int level, bool night) {
    return JoinPath(TextureFolderOf(theaterFolder), "Fartiles_L" + std::to_string(level) + (night ? "N.raw" : ".raw"));
}

std::string FarTileTestFolder(const std::string& theaterFolder) {
    return JoinPath(TextureFolderOf(theaterFolder), "test");
}

}  // namespace kestrel
