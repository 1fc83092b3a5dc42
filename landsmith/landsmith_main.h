// Landsmith's entry point: banner, command line, dispatch, report.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kestrel::landsmith {

// The process exit status for an error number: the number itself from 1 to
// 255, kExitStatusLargeErrorNumber for 256 and above (and for negative
// numbers), 0 only for 0.
inline constexpr int kExitStatusLargeErrorNumber = 255;
int ExitStatusForErrorNumber(int32_t errorNumber);

// Runs the program on the arguments after the program name and returns the
// process exit status.
int RunLandsmith(const std::vector<std::string>& arguments);

int LandsmithMain(int argc, char** argv);

}  // namespace kestrel::landsmith
