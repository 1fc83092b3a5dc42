// What both console tools read from their command lines and report the same
// way: numbers read as atoi reads them, the maximum phi (or normal angle) of
// the normals, the elevation method; and the ways out before a run.
#pragma once

#include <cstdint>
#include <string>

namespace kestrel {

// Exit status when the command line itself is refused before the run.
inline constexpr int kExitBeforeRun = 1;
// The most characters of a number that are read.
inline constexpr size_t kMaxNumberLength = 9;

// The atoi reading of value's first kMaxNumberLength characters (leading
// blanks, an optional sign, digits), wrapped to 16 bits.
int16_t ParseShortNumber(const std::string& value);

// What a run uses when its command line names no maximum phi or elevation
// method: 0.52 rad, and RMS.
inline constexpr int16_t kDefaultMaximumPhi = 52;
inline constexpr int16_t kDefaultElevationMethod = 1;

// The maximum phi of the normals, in hundredths of a radian, clamped to
// 2..157: 0 or less becomes 2, above 157 becomes 157.
int16_t ClampMaximumPhi(int16_t value);

// "*Using %1.2f rad (%d deg) for maximum phi for normals...\n".
void PrintMaximumPhi(int16_t maximumPhi);

// "*Using ... Method for Elevation...\n" for the method (RMS for any value
// but 2 and 3).
void PrintElevationMethod(int16_t method);

// "*ERROR: Failed to allocate memory.\nClose all open programs and try
// again.\n" in the error colour.
void PrintAllocationFailure();

// Prints message, "Type \"TOOL.exe ?\" for help.\n\n" and the closing pause,
// and returns kExitBeforeRun: a command line refused before the run.
int ExitBeforeRun(const char* toolName, const std::string& message);

}  // namespace kestrel
