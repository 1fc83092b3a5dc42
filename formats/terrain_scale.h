// The ground distance between neighbouring posts of each level.  Level 2's
// posts are the simulator's segment, 3279.97998046875 ft (3279.98 in single
// precision); every finer level halves it, every coarser one doubles it.
#pragma once

#include <cstdint>

namespace kestrel {

inline constexpr double kLevelTwoPostSpacingFeet = 3279.97998046875;

// 2^lod x 3279.97998046875 / 4 ft: exact in double precision for every level.
constexpr double PostSpacingFeet(int lod) {
    return kLevelTwoPostSpacingFeet * static_cast<double>(int64_t{1} << lod) / 4.0;
}

}  // namespace kestrel
