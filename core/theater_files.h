// Where a theater keeps its files, under the simulator's own names.  A
// theater's folder holds terrain/ and texture/; the terrain folder holds each
// level's pair (Theater.L0 and Theater.O0 to Theater.L5 and Theater.O5),
// Theater.map and THEATER.MEA; the texture folder holds the far tiles
// (Fartiles.dds, FartilesN.dds), a rebuild's scratch files
// (Fartiles_L3.raw, Fartiles_L3N.raw, ...) and, when asked for, its test
// tiles in texture/test/.
//
// The names are formed with the simulator's spelling; the case of what is on
// disk is resolved where a file is opened (ResolvePath), so the same name
// serves for reading, for creating and for messages.
#pragma once

#include <string>

namespace kestrel {

// In a theater's folder.
std::string TerrainFolderOf(const std::string& theaterFolder);
std::string TextureFolderOf(const std::string& theaterFolder);

// In a terrain folder.
std::string LevelFilePath(const std::string& terrainFolder, int lod);
std::string OffsetFilePath(const std::string& terrainFolder, int lod);
std::string TheaterMapPath(const std::string& terrainFolder);
std::string MeaFilePath(const std::string& terrainFolder);

// In the texture folder of a theater's folder.
std::string FarTileFilePath(const std::string& theaterFolder, bool night);
// The scratch file of a rebuild holding level's far tiles for the next one.
std::string FarTileScratchPath(const std::string& theaterFolder, int level, bool night);
std::string FarTileTestFolder(const std::string& theaterFolder);

}  // namespace kestrel
