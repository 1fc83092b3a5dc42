// Landtweak's entry point: banner, command line, checks, run, report.
#pragma once

#include <string>
#include <vector>

#include "console/run_report.h"  // the exit status of a run

namespace kestrel::landtweak {

// Runs the program on the arguments after the program name and returns the
// process exit status.
int RunLandtweak(const std::vector<std::string>& arguments);

int LandtweakMain(int argc, char** argv);

}  // namespace kestrel::landtweak
