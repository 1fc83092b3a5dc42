// Landsmith's command line: the switches read into LandsmithOptions, and the
// checks made on them before a run.
#pragma once

#include <string>
#include <vector>

#include "console/tool_settings.h"
#include "landsmith/landsmith_options.h"

namespace kestrel::landsmith {

// Reads every argument by its first character.  Nothing is validated.
LandsmithOptions ParseArguments(const std::vector<std::string>& arguments);

// The name of the first value that cannot be used: a path longer than 259
// characters or a number longer than 9; "" when all fit.
std::string FindOverlongValue(const LandsmithOptions& options);

bool IsValidFarTileSize(int32_t farTileSize);

}  // namespace kestrel::landsmith
