// The error number of a console tool's run is a sum of amounts.  A problem
// that does not stop the run (a file that cannot be written, a level that a
// source does not fit, ...) adds this amount, and the core's operations
// return it for such a problem.
#pragma once

#include <cstdint>

namespace kestrel {

inline constexpr int32_t kOneProblem = 0x100;

}  // namespace kestrel
