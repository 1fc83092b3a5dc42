// Landtweak's command line: parsing the switches into RunOptions, and the
// steps that resolve defaults and check the named files before the run.
#pragma once

#include <string>
#include <vector>

#include "console/tool_settings.h"
#include "landtweak/run_options.h"

namespace kestrel::landtweak {

// Reads every argument by its first character.  Nothing is validated.
RunOptions ParseArguments(const std::vector<std::string>& arguments);

// A value that cannot be used as a path: longer than the 259 characters the
// tools accept.  Returns the switch's name ("TERRAINDIR", ...) or "" when all
// values fit.
std::string FindOverlongValue(const RunOptions& options);

}  // namespace kestrel::landtweak
