// The theater a landport command works on, named by its own folder (which
// holds terrain/ and texture/) or by its terrain folder: both are accepted.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "landport/console_output.h"

namespace kestrel::landport {

inline constexpr int kLevelCount = 6;

// Level 0's post spacing in the simulator: a segment of 3279.97998046875 ft
// holds four level-0 posts.  Each coarser level doubles it.
inline constexpr double kLevelZeroPostSpacingFeet = 3279.97998046875 / 4.0;
inline constexpr double kMetresPerFoot = 0.3048;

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
// The same for a command: when path is neither form, the error line
// "PATH: why" is printed and nothing is returned.
std::optional<TheaterLocation> LocateTheaterFor(const std::string& path, const ConsoleOutput& console);

}  // namespace kestrel::landport
