// One level of detail of a theater: the Theater.L / Theater.O file pair.
//
// Theater.L is a headerless sequence of 2304-byte blocks (16 x 16 posts of 9
// bytes, little-endian: tile offset int32, elevation int16, palette offset,
// normal theta, normal phi).  Theater.O holds one int32 byte offset into
// Theater.L per block, block rows outer, so its size fixes the level width.
// A pair whose Theater.O is not one entry per block of a square level, or
// has an entry that does not name a whole block inside Theater.L, is damaged:
// it is refused rather than read as zeros that a save would make permanent.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "core/error_amounts.h"
#include "core/run_context.h"
#include "os/level_buffer.h"

namespace kestrel {

inline constexpr int kBlockSide = 16;
inline constexpr int kPostsPerBlock = kBlockSide * kBlockSide;
inline constexpr int kPostBytes = 9;
inline constexpr int kBlockBytes = kPostsPerBlock * kPostBytes;  // 2304
inline constexpr int kLevelCount = 6;

// The 9-byte post record of a Theater.L file.
struct TerrainPost {
    int32_t tileOffset = 0;
    int16_t elevation = 0;
    uint8_t paletteOffset = 0;
    uint8_t normalTheta = 0;
    uint8_t normalPhi = 0;

    bool operator==(const TerrainPost&) const = default;
};

void EncodePost(const TerrainPost& post, uint8_t* record);
TerrainPost DecodePost(const uint8_t* record);

// 16 x 16 posts in file layout, row by row.
struct TerrainBlock {
    uint8_t bytes[kBlockBytes];
};
static_assert(sizeof(TerrainBlock) == 2304);

// Result codes of Load: the array that could not be allocated.
inline constexpr int kLoadNoMemoryOffsetTable = 16;
inline constexpr int kLoadNoMemoryTileOffsets = 32;
inline constexpr int kLoadNoMemoryElevations = 48;
inline constexpr int kLoadNoMemoryPaletteOffsets = 64;
inline constexpr int kLoadNoMemoryNormalTheta = 80;
inline constexpr int kLoadNoMemoryNormalPhi = 96;
// Result of Load for a file pair that cannot be read or is damaged.
inline constexpr int kLoadDamaged = 1;
// Result of Allocate when the arrays cannot be allocated.  (Save returns
// kOneProblem when the files cannot be written.)
inline constexpr int kAllocateNoMemory = 32;

class TheaterLClass {
public:
    TheaterLClass() = default;
    virtual ~TheaterLClass() = default;
    TheaterLClass(const TheaterLClass&) = delete;
    TheaterLClass& operator=(const TheaterLClass&) = delete;

    // Reads the level from oFilePath and lFilePath.  Returns 0, one of the
    // kLoadNoMemory codes, or kLoadDamaged when a file cannot be read or the
    // pair is damaged; damage then says what is wrong, naming the file.  No
    // post arrays are left after kLoadDamaged.  The blocks are read on the
    // run's workers; its reporter shows the progress.
    int Load(std::string& damage, const RunContext& run = {});
    int Load(const RunContext& run = {});
    // Writes both files, sharing consecutive equal blocks, through the run's
    // commit if it has one; else each file replaces the old one only once it
    // is completely written.  Returns 0, or kOneProblem when a file cannot
    // be written (the old files then stay); the save has then reported a
    // kCannotWrite problem naming that file (lFilePath or oFilePath) and
    // why, as its last report.  The blocks are built on the run's workers.
    int Save(const RunContext& run = {});
    // Starts an empty level of width posts per side, every post zero.
    // Returns 0, or kAllocateNoMemory.
    int Allocate(int32_t width);

    // Operations on the level's arrays; each lives in the source file of its
    // own concern (elevation breakout, normals, MEA, offset import).
    int ApplyElevation(std::span<const int16_t> grid, int32_t gridWidth, int16_t method, const RunContext& run = {});
    int ComputeNormals(int16_t maximumPhi, const RunContext& run = {});
    int ComputeMea(int border, const RunContext& run = {});
    int ImportPaletteOffsets(std::span<const uint8_t> pixels, int32_t imageWidth, const RunContext& run = {});
    int ImportTileOffsets(std::span<const int32_t> tiles, int32_t gridWidth, const RunContext& run = {});

    size_t PostCount() const { return static_cast<size_t>(mapWidth) * static_cast<size_t>(mapWidth); }
    size_t PostIndex(int row, int column) const {
        return static_cast<size_t>(row) * static_cast<size_t>(mapWidth) + static_cast<size_t>(column);
    }
    TerrainPost PostAt(int row, int column) const;
    void SetPost(int row, int column, const TerrainPost& post);

    LevelArray<int32_t> tileOffsets;
    LevelArray<int16_t> elevations;
    LevelArray<uint8_t> paletteOffsets;
    LevelArray<uint8_t> normalTheta;
    LevelArray<uint8_t> normalPhi;
    LevelArray<int16_t> meaCells;
    std::string lFilePath;
    std::string oFilePath;
    int32_t mapWidth = 0;
    bool modified = false;
    int32_t lod = -1;

private:
    void FreePostArrays();
    int AllocatePostArrays(size_t count);
    // Decodes one row of blocks, given the bytes of each block in column order.
    void StoreBlockRow(int blockRow, std::span<const uint8_t* const> blocks);
    // Encodes one row of blocks into blocks, block after block.
    void BuildBlockRow(int blockRow, uint8_t* blocks) const;
};

// The width of a level whose Theater.O file has size bytes, or 0 when that
// size is not one 4-byte entry for each block of a square level.
int32_t LevelWidthForOffsetFileSize(int64_t size);

// The progress percentage after block row k (counted from 1) of a level of
// the given width, or -1 when no percentage is printed after that row.
int LevelProgressPercent(int blockRowsDone, int32_t mapWidth);

}  // namespace kestrel
