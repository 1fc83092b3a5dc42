// A theater as the viewer shows it: one level's elevations as the height
// grid, at that level's post spacing, and its palette offsets coloured by the
// theater's palette (Theater.map) as the texture, north at the top, as a
// paint program shows the level's exported picture, and shaded by the
// level's own normals (lit from the north-west, flat land in the palette's
// own colours), so that the relief reads even where the theater is far
// larger than its mountains are high.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "formats/bgra_image.h"
#include "vistaro/core/height_grid.h"

namespace kestrel::vistaro {

// The widest level the viewer picks by itself: the finest one of at most
// this many posts across.
inline constexpr int32_t kWidestDefaultLevel = 1024;

enum TheaterSceneResult : int {
    kTheaterSceneOk = 0,
    kTheaterSceneNotATheater,  // the folder holds no theater: a usage error
    kTheaterSceneBadLevel,     // the level is missing or damaged: the terrain file
    kTheaterSceneBadPalette,   // Theater.map is missing or holds no palette: the texture
};

struct TheaterScene {
    std::string name;           // the theater's folder name, for the window title
    std::string terrainFolder;  // where its files are
    int level = 0;
    HeightGrid grid;            // row 0 south
    BgraImage texture;          // north row first
    bool journalWaits = false;  // an interrupted run may still change the files
};

// Loads the theater in folder (its own folder or its terrain folder) at the
// level asked for, else at the finest level at most kWidestDefaultLevel
// posts wide (the coarsest there is when every level is wider).  On failure
// file names the file concerned (the folder, a level file or Theater.map)
// and why says what is wrong with it.
int LoadTheaterScene(const std::string& folder, std::optional<int> level, TheaterScene& scene, std::string& file,
                     std::string& why);

// "Vistaro - NAME - level N (W x W posts)".
std::string TheaterWindowTitle(const TheaterScene& scene);

}  // namespace kestrel::vistaro
