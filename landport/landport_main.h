// landport's entry point: the command line, the run's environment, and the
// subcommand.
#pragma once

#include <string>
#include <vector>

namespace kestrel::landport {

// Runs landport on the arguments after the program name and returns the
// process exit status.
int RunLandport(const std::vector<std::string>& arguments);

int LandportMain(int argc, char** argv);

}  // namespace kestrel::landport
