// The error number of landtweak's run loop, from what its steps returned,
// what the level pass came to and the problems the run reported.
#pragma once

#include <cstdint>

#include "core/level_pass.h"
#include "core/problem_tally.h"

namespace kestrel::landtweak {

// A run that stopped at once (end.stoppedBy, from the preparation or the
// pass) ends with that problem's amount alone: what the run counted before
// it is dropped.  Otherwise the number is the
// sum of what the loop's own steps returned (stepAmounts: the preparation,
// x, t and r on each level, the palette's write at the finish), the amounts
// of the problems the pass found in the levels (in tally), 256 for each save
// that failed and the MEA file's result.  Every other problem (a file that
// could not be written or read, an image that did not load) is counted by
// the step that met it, so it adds nothing more.  Either way beforeRun, what
// the checks before the run cost (no level found, no Theater.map for the
// image commands), is added.
// Summed as a signed 32-bit number wraps.
int32_t LandtweakErrorNumber(const ProblemTally& tally, const LevelPassEnd& end, int32_t stepAmounts,
                             int32_t beforeRun);

}  // namespace kestrel::landtweak
