// The viewer's height-grid file: a signed 32-bit sample count c, a float post
// spacing s, then n x n signed 16-bit elevations with n = trunc(sqrt(float(c))),
// all little-endian.  Samples beyond n x n and any trailing bytes are ignored.
//
// Refused with a result code: a file that cannot be read, anything but a
// regular file (a folder, pipe or device, refused before a byte is read), a
// file shorter than its 8-byte header, a count that gives a grid side below 2
// (counts below 4, negative counts), a spacing that is zero, infinite or not
// a number (the mesh and the ground lookup divide by it), a file that ends
// before its n x n samples, sizes that overflow, and arrays that cannot be
// allocated.  Any other spacing, negative ones included, is taken as it is.
// Only the header and the n x n samples are read from the file.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kestrel::vistaro {

enum HeightGridResult : int {
    kHeightGridOk = 0,
    kHeightGridCannotOpen = 1,
    kHeightGridMissingHeader = 2,
    kHeightGridBadSampleCount = 3,
    kHeightGridMissingSamples = 4,
    kHeightGridTooLarge = 5,
    kHeightGridOutOfMemory = 6,
    kHeightGridBadSpacing = 7,
    kHeightGridNotRegularFile = 8,
};

// Exit code of the viewer when its height-grid file is refused.
inline constexpr int kExitBadTerrainFile = 10;

inline constexpr size_t kHeightGridHeaderSize = 8;

struct HeightGrid {
    int32_t gridSide = 0;          // n
    float postSpacing = 0.0f;      // s, feet
    std::vector<int16_t> elevations;  // n x n, row 0 first, column fastest
};

// n for a sample count c: the root of c taken in single precision, truncated.
// 0 when c is below 4, since a grid needs at least 2 x 2 posts.
int32_t GridSideForSampleCount(int32_t sampleCount);

int ParseHeightGrid(std::span<const uint8_t> bytes, HeightGrid& grid);
// The file bytes of a grid: the count (elevations.size()), the spacing and
// the elevations.
std::vector<uint8_t> EncodeHeightGrid(float postSpacing, std::span<const int16_t> elevations);
int ReadHeightGridFile(const std::string& path, HeightGrid& grid);

// Why a file was refused, in a few words, for logs.
std::string DescribeHeightGridResult(int result);

// "The Terrain file (%s) is not valid." with the path as typed.
std::string TerrainFileNotValidMessage(const std::string& path);

}  // namespace kestrel::vistaro
