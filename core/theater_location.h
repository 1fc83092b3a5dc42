// The theater a command or the viewer works on, named by its own folder
// (which holds terrain/ and texture/) or by its terrain folder: both are
// accepted.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/theater_level.h"

namespace kestrel {

struct TheaterLocation {
    std::string terrainFolder;
    std::string theaterFolder;  // the folder above terrain/
    // Each level's width in posts, from its Theater.O file; 0 where the
    // level's pair is not there or the offset file has no level's size.
    std::array<int32_t, kLevelCount> levelWidths{};
};

// Finds the terrain folder of path.  False with why ("holds no Theater.L0
// and no terrain folder") when path is neither form.
bool LocateTheater(const std::string& path, TheaterLocation& location, std::string& why);

// Loads level lod of the terrain folder whole (row 0 south) on the run's
// workers.  False with why (naming the file) when the level cannot be read.
bool LoadTheaterLevel(const std::string& terrainFolder, int lod, TheaterLClass& level, const RunContext& run,
                      std::string& why);

}  // namespace kestrel
