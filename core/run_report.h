// The end of a console tool's run: the closing report, the key pause and the
// process exit status.
#pragma once

#include <cstdint>

namespace kestrel {

// A POSIX exit status keeps only 8 bits, so error numbers of 256 and above
// (and negative ones) leave the process as this fixed value; 1 to 255 leave
// as themselves, and 0 only for 0.
inline constexpr int kExitStatusLargeErrorNumber = 255;
int ExitStatusForErrorNumber(int32_t errorNumber);

// Prints "Finished working..." or the error report with the full error
// number, waits for a key and returns the exit status.
int FinishRun(int32_t errorNumber);

}  // namespace kestrel
