// Commands e, m and n of Landtweak: their preparation steps before
// the first level and their steps inside each level's turn of the run loop.
#pragma once

#include <cstdint>
#include <string>

#include "core/theater_level.h"
#include "landtweak/component_files.h"
#include "landtweak/run_options.h"
#include "landtweak/step_result.h"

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
// set, and otherwise ends the run with 256.
StepResult PrepareElevation(RunOptions& options, HeightCommandState& state);

// Loop step 7: applies the grid when its width halved lod times equals the
// level's width and marks the level modified; otherwise the skip message and
// 256.
StepResult ApplyElevationStep(TheaterLClass& level, const HeightCommandState& state, int16_t method,
                              const RunContext& run);

// Loop step 8 (level 0 only): computes the MEA cells with the plain window
// and writes terrainDir/THEATER.MEA; 256 when it cannot be written.
StepResult WriteMeaStep(TheaterLClass& level, const std::string& terrainDir, const RunContext& run);

// Loop step 9: "*Calculating Normals for L%d file...\n" and the normals.
StepResult ComputeNormalsStep(TheaterLClass& level, int16_t maximumPhi, const RunContext& run);

}  // namespace kestrel::landtweak
