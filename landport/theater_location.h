// The theater a landport command works on, named by its own folder (which
// holds terrain/ and texture/) or by its terrain folder: both are accepted.
#pragma once

#include <optional>
#include <string>

#include "core/theater_location.h"
#include "formats/terrain_scale.h"
#include "landport/console_output.h"

namespace kestrel::landport {

using kestrel::kLevelCount;

// Level 0's post spacing: a segment holds four level-0 posts.  Each coarser
// level doubles it.
inline constexpr double kLevelZeroPostSpacingFeet = PostSpacingFeet(0);
inline constexpr double kMetresPerFoot = 0.3048;

// True when name (a file's name, without its folder) is one a theater's
// own files have, in any case: a level's pair, Theater.map, THEATER.MEA,
// Theater.geo, the journal of a run, or a far-tile file.  No export is
// written under such a name, which would replace that file.
bool IsTheaterFileName(const std::string& name);

// The theater of a command: when path is neither form, the error line
// "PATH: why" is printed and nothing is returned.
std::optional<TheaterLocation> LocateTheaterFor(const std::string& path, const ConsoleOutput& console);

}  // namespace kestrel::landport
