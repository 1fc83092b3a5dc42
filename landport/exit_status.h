// landport's exit statuses (its help and the README list them).
#pragma once

namespace kestrel::landport {

inline constexpr int kExitDone = 0;
inline constexpr int kExitUsage = 1;          // the command line is wrong
inline constexpr int kExitSourceRefused = 2;  // the source cannot be read or is refused
inline constexpr int kExitTheaterRefused = 3;  // the theater cannot be read
inline constexpr int kExitWriteFailed = 4;    // writing failed: nothing was changed

}  // namespace kestrel::landport
