// The console tools' words for the points of the level pass that both show
// alike (applying the elevation, the normals, the images, the save).  Each
// tool heads a level in its own words, so the level's start and its being
// ready have none here: a tool's reporter words those itself.
#pragma once

#include <optional>

#include "console/console.h"
#include "core/report.h"

namespace kestrel {

// The line shown for event, or nothing when the tools word it each their own
// way (kLevelStarted, kLevelReady, kMakingFarTiles).
std::optional<ConsoleLine> LevelPassLine(const RunEvent& event);

}  // namespace kestrel
