// Commands e, m and n of Landtweak: their preparation before the first
// level.  Inside each level the level pass (core/level_pass.h) applies the
// grid, writes the MEA file and computes the normals.
#pragma once

#include <cstdint>
#include <string>

#include "core/theater_level.h"
#include "landtweak/component_files.h"
#include "landtweak/run_options.h"
#include "core/result.h"

namespace kestrel::landtweak {

// What the run keeps for the height commands: the raw elevation grid, read
// once and shared by every level, released when the run ends.
struct HeightCommandState {
    ElevationGrid grid;
};

// Preparation step 2 (command e): reads ELV_FILE into state.  A grid that
// does not fit level 0 ends the run with 256 before anything is read.  A
// grid that cannot be reserved (or a file that ends early, which is refused
// the same way) costs 256 and switches e off when i, n, x, r or t is also
// set, and otherwise ends the run with 256.  Returns what it adds to the
// error number, or the problem that ends the run (its amount the code).
Result<int32_t> PrepareElevation(RunOptions& options, HeightCommandState& state, const RunContext& run);

}  // namespace kestrel::landtweak
