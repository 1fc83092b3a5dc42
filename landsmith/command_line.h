// Landsmith's command line: the switches read into LandsmithOptions, and the
// checks made on them before a run.
#pragma once

#include <string>
#include <vector>

#include "landsmith/landsmith_options.h"

namespace kestrel::landsmith {

// Exit status when the command line itself is refused before the run.
inline constexpr int kExitBeforeRun = 1;

// Reads every argument by its first character.  Nothing is validated.
LandsmithOptions ParseArguments(const std::vector<std::string>& arguments);

// The atoi reading of a number, wrapped to 16 bits.
int16_t ParseShortNumber(const std::string& value);

// 0 or less becomes 2, above 157 becomes 157.
int16_t ClampMaximumNormalAngle(int16_t value);

// The name of the first value that cannot be used: a path longer than 259
// characters or a number longer than 9; "" when all fit.
std::string FindOverlongValue(const LandsmithOptions& options);

bool IsValidFarTileSize(int32_t farTileSize);

}  // namespace kestrel::landsmith
