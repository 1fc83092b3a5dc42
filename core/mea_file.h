// The MEA file: the highest elevation of every 32 x 32 square of
// level-0 posts, and THEATER.MEA, those values as N x N signed 16-bit
// little-endian integers (N = level-0 width / 32), cell rows from the lower
// edge upward, no header.
//
// TheaterLClass::ComputeMea (declared in core/theater_level.h) fills
// `meaCells` of a level-0 object through the array functions below, which
// never touch files; WriteMeaFile and GenerateMeaFile write THEATER.MEA.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/error_amounts.h"
#include "core/run_context.h"

namespace kestrel {

class TheaterLClass;

// MeaBorder: the plain 32 x 32 window (Landtweak) or the bordered 34 x 34
// window reaching one post beyond the square on every side (Landsmith).
inline constexpr int kMeaBorderPlain = 0;
inline constexpr int kMeaBorderWide = 1;

inline constexpr int32_t kMeaCellSide = 32;
// Every cell starts from this value, so a square whose posts all lie below
// it gives this value.
inline constexpr int16_t kMeaFloor = -32000;
// Result of ComputeMea on a level other than 0.
inline constexpr int kMeaNotLevelZero = 112;
// ComputeMea returns kOneProblem when the cells cannot be allocated, and
// GenerateMeaFile when THEATER.MEA cannot be written.

// Cells per side of a level-0 width: width / 32.
int32_t MeaCellsPerSide(int32_t width);

// The value of cell (cellRow, cellColumn) of a level of the given width
// (elevations holds width^2 values).  With the bordered window, each window
// position is taken by its linear index row x width + column and skipped
// only when that index lies outside 0 .. width^2 - 1, so a position left of
// column 0 reads the last post of the row below, and one right of the last
// column the first post of the row above.
int16_t MeaCellValue(std::span<const int16_t> elevations, int32_t width, int32_t cellRow, int32_t cellColumn,
                     int border);

// Fills the MeaCellsPerSide(width) values of one cell row.
void ComputeMeaCellRow(std::span<const int16_t> elevations, int32_t width, int32_t cellRow, int border,
                       std::span<int16_t> rowCells);

// The percentage printed after cell row I1 (counting from 1):
// ceil(3200 x I1 / width) in single precision.
int MeaProgressPercent(int32_t cellRowsDone, int32_t width);

// The bytes of THEATER.MEA for the given cells.
std::vector<uint8_t> EncodeMeaFile(std::span<const int16_t> cells);

// Writes THEATER.MEA at path through a replacing writer (and the run's
// commit): the old file stays whole when the write fails.  0, or why it
// failed (an errno value or a kFile reason).
int WriteMeaFile(const std::string& path, std::span<const int16_t> cells, const RunContext& run = {});

// Both tools' steps: prints "*Writing MEA File...\n", computes the cells of
// the level-0 object with the given window and writes them to path.
// Returns the amount for the tool's error number: 0; 256 with "*Could not
// write to \"%s\"\n" when the file cannot be written; or ComputeMea's own
// code (112 for a level other than 0, with nothing written).
int GenerateMeaFile(TheaterLClass& level, int border, const std::string& path, const RunContext& run = {});

}  // namespace kestrel
