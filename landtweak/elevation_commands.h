// Commands e, m and n of Landtweak: their preparation steps before
// the first level and their steps inside each level's turn of the run loop.
// Each step returns the amount it adds to the error number.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/theater_level.h"
#include "landtweak/component_files.h"
#include "landtweak/run_options.h"

namespace kestrel::landtweak {

// The amount of each failure of these commands.
inline constexpr int32_t kElevationGridUnusable = 256;
inline constexpr int32_t kElevationWidthMismatch = 256;

// What the run keeps for the height commands: the raw elevation grid, read
// once and shared by every level, released when the run ends.
struct HeightCommandState {
    ElevationGrid grid;
};

// What a preparation step asks of the run.
struct PreparationResult {
    int32_t amount = 0;                   // add to the error number
    std::optional<int32_t> returnAtOnce;  // end the run with this code alone
};

// Preparation step 2 (command e): reads ELV_FILE into state.  A grid that
// cannot be reserved (or a file that ends early, which is refused the same
// way) costs 256 and switches e off when i, n, x, r or t is also set, and
// otherwise ends the run with 256.
PreparationResult PrepareElevation(RunOptions& options, HeightCommandState& state);

// Preparation step 4 (command n): "*Using %1.2f rad (%d deg) for maximum phi
// for normals...\n".
void ReportMaximumPhi(int16_t maximumPhi);

// Preparation step 5 (command e, if still set): the breakout method.
void ReportElevationMethod(int16_t method);

// Loop step 7: applies the grid when its width halved lod times equals the
// level's width and marks the level modified; otherwise the skip message and
// 256.
int32_t ApplyElevationStep(TheaterLClass& level, const HeightCommandState& state, int16_t method);

// Loop step 8 (level 0 only): computes the MEA cells with the plain window
// and writes terrainDir/THEATER.MEA; 256 when it cannot be written.
int32_t WriteMeaStep(TheaterLClass& level, const std::string& terrainDir);

// Loop step 9: "*Calculating Normals for L%d file...\n" and the normals.
int32_t ComputeNormalsStep(TheaterLClass& level, int16_t maximumPhi);

}  // namespace kestrel::landtweak
