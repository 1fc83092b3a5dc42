// Landtweak's command line: parsing the switches into RunOptions, and the
// steps that resolve defaults and check the named files before the run.
#pragma once

#include <string>
#include <vector>

#include "landtweak/run_options.h"

namespace kestrel::landtweak {

// Exit status when the command line itself is refused before the run.
inline constexpr int kExitBeforeRun = 1;

// Reads every argument by its first character.  Nothing is validated.
RunOptions ParseArguments(const std::vector<std::string>& arguments);

// A value that cannot be used as a path: longer than the 259 characters the
// tools accept.  Returns the switch's name ("TERRAINDIR", ...) or "" when all
// values fit.
std::string FindOverlongValue(const RunOptions& options);

// The atoi reading of a maximum-phi value, wrapped to 16 bits.
int16_t ParseMaximumPhi(const std::string& value);

// Clamps the maximum phi of the n command to 2..157.
int16_t ClampMaximumPhi(int16_t value);

}  // namespace kestrel::landtweak
