// Generates complete, consistent sample theaters for tests, benchmarks and
// the demo: real theater files cannot be shipped with the project.
//
// A theater of S segments has level widths 64 x S / 2^L.  Levels narrower
// than one 16-post block (level 5 below S = 8, and so on) cannot be stored
// and are not written.  Output is deterministic for a given seed.
#pragma once

#include <cstdint>
#include <string>

#include "core/run_context.h"
#include "core/theater_level.h"

namespace kestrel {

struct SampleTheaterOptions {
    int segments = 4;
    uint32_t seed = 1;
};

inline int32_t SampleLevelWidth(int segments, int level) { return (64 * segments) >> level; }

// A sample theater's tile offsets are the texture tile numbers 0 .. 15: the
// sixteen numbers of texture set 0 (sea, lowland, hills, rock).
inline constexpr int kSampleTileNumberCount = 16;

// Fills level lod of a sample theater: fractal elevations in feet with sea
// at 0 and mountains, palette offsets by height band, tile offsets constant
// over 8 x 8-post regions (so blocks and far tiles repeat), and normals
// derived from the slopes.  Allocates the level.
int FillSampleLevel(TheaterLClass& level, const SampleTheaterOptions& options, int lod);

// The sample Theater.map: a 28-byte header, the 1024-byte palette, and a
// trailer, so that the palette sits inside a larger file.
void BuildSampleTheaterMap(uint32_t seed, std::string& bytes);

// Writes Theater.L0..L5, Theater.O0..O5 and Theater.map into folder (which
// must exist).  Returns 0, or non-zero when a file cannot be written.
int GenerateSampleTheater(const std::string& folder, const SampleTheaterOptions& options, const RunContext& run = {});

}  // namespace kestrel
