// Landsmith's entry point: banner, command line, dispatch, report.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "console/run_report.h"  // the exit status of a run

namespace kestrel::landsmith {

// Runs the program on the arguments after the program name and returns the
// process exit status.
int RunLandsmith(const std::vector<std::string>& arguments);

int LandsmithMain(int argc, char** argv);

}  // namespace kestrel::landsmith
