// landport info: what a theater holds, in a few lines or one JSON object.
// Both are written from one TheaterInfo, so that they never tell different
// things.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "console/environment.h"
#include "core/run_context.h"
#include "core/open_theater.h"
#include "landport/command_line.h"
#include "landport/console_output.h"

namespace kestrel::landport {

// What the info found of a file or level: not there, read, or there but
// not readable as one.
enum class InfoState { kNone, kPresent, kDamaged };

struct LevelInfo {
    InfoState state = InfoState::kNone;
    int32_t width = 0;  // posts a side (kPresent)
    int16_t lowestFeet = 0, highestFeet = 0;
    std::string problem;  // kDamaged: why it cannot be read
};

struct PaletteInfo {
    InfoState state = InfoState::kNone;
    int entries = 0;      // kPresent
    int64_t bytes = -1;   // Theater.map's size; -1 when it cannot be read
    std::string problem;  // kDamaged: too short, or unreadable
};

struct GeoreferenceInfo {
    InfoState state = InfoState::kNone;
    std::string crsName;  // "WGS 84 / UTM zone 10N", "no CRS"
    std::string crsWkt;   // "" without CRS
    std::string units;    // of the numbers: "metre", "source units", ...
    double originX = 0, originY = 0;  // the south-west corner
    double spacing = 0;               // level 0's
    int32_t posts = 0;                // level 0's width
    std::string problem;              // kDamaged: "PATH: why"
};

struct TheaterInfo {
    std::string theaterFolder;
    std::string terrainFolder;
    int32_t levelZeroWidth = 0;  // 0: no readable level 0
    std::array<LevelInfo, kLevelCount> levels{};
    PaletteInfo palette;
    GeoreferenceInfo georeference;
    bool journalWaits = false;

    bool Damaged() const;  // a level that is there cannot be read
};

// The generator and Landtweak count a theater's size in segments of 64
// level-0 posts.
inline constexpr int32_t kLevelZeroPostsPerSegment = 64;

// What the opened theater holds, its levels read on the run's workers.
TheaterInfo ReadTheaterInfo(const OpenedTheater& theater, const RunContext& run);

// The text form: "Theater: ...", "Segments: ...", "Level 0: ...", ...
std::vector<std::string> TheaterInfoLines(const TheaterInfo& info);

// Returns the exit status (exit_status.h).
int PrintTheaterInfo(const InfoOptions& options, const ConsoleOutput& console, const RunEnvironment& environment);

}  // namespace kestrel::landport
