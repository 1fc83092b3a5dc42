// The far tiles of levels 3, 4 and 5.  Each post of those levels names a far
// tile: an E x E DXT1 image (E = the far-tile size) made from the images of
// the 2 x 2 posts of the next finer level that it covers.  Distinct far tiles
// are numbered across the three levels (level 3 from 0, level 4 from n3,
// level 5 from n3 + n4) and stored in that order in texture/Fartiles.dds
// (day) and texture/FartilesN.dds (night), a 124-byte DXT1 header without the
// "DDS " magic followed by E x E / 2 bytes per tile.
//
// Quadrant sources: for level 3 the master far-tile files (entry t = texture
// tile number t), for levels 4 and 5 the intermediate files
// texture/Fartiles_L3[N].raw and texture/Fartiles_L4[N].raw, which hold each
// far tile of that level halved to E/2 x E/2 pixels, E^2 bytes, in level
// order.  Every quadrant entry starts at byte E^2 x number.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/file_system.h"
#include "core/level_pass.h"
#include "core/theater_level.h"
#include "formats/dds_header.h"
#include "formats/far_tile_file.h"
#include "core/run_context.h"
#include "core/worker_pool.h"
#include "landsmith/far_tile_table.h"
#include "landsmith/standalone_far_tiles.h"
#include "landsmith/tile_resample.h"

namespace kestrel::landsmith {

// The first far-tile level is the level pass's (core/level_pass.h).
inline constexpr int kLastFarTileLevel = 5;

// Removes the intermediate files of levels 3 and 4, night before day; a file
// that is not there is no error.
void DeleteIntermediateFiles(const std::string& theaterFolder);

// The percentage of the far-tile progress line after row r of n rows:
// ceil(100 r / (n - 1)) in single precision.
int FarTileProgressPercent(int32_t row, int32_t width);

struct FarTileSettings {
    std::string terrainFolder;
    std::string dayMasterFile;
    std::string nightMasterFile;
    int32_t farTileSize = 32;
    bool writeTestTiles = false;
};

// The far-tile state of one build, from the start of level 3 to the end of
// level 5.  Every operation returns 0, or a non-zero error amount after
// printing which file failed; the run must then stop.
class FarTileBuilder {
public:
    // The far tiles are assembled, encoded and halved on the run's workers
    // and written through its commit.
    FarTileBuilder(FarTileSettings settings, const RunContext& run);
    FarTileBuilder(const FarTileBuilder&) = delete;
    FarTileBuilder& operator=(const FarTileBuilder&) = delete;

    // Starts both far-tile files with their header (they replace the old
    // files only when Finish succeeds) and removes intermediate files left
    // by an interrupted run.
    int32_t Begin();
    // The far-tile pass of level 3, 4 or 5, in that order: fills the level's
    // tileOffsets with global far-tile numbers.  tileOffsetGrid (level 2's
    // tile numbers, gridWidth = twice level 3's width) is read at level 3.
    int32_t RunPass(TheaterLClass& level, std::span<const int32_t> tileOffsetGrid, int32_t gridWidth);
    // Moves both far-tile files into place; call after level 5.
    int32_t Finish();
    // Waits for any work still on the workers.
    ~FarTileBuilder();

    // The global number of key in the level's table, making the far tile
    // (day, then night) when the key is new.
    int32_t FindOrAddFarTile(const FarTileKey& key, FarTileTable& table, int32_t base, int level, int32_t& number);

    // Far tiles made so far, all levels.
    int32_t FarTileCount() const { return base_ + table_.Size(); }
    int32_t LevelThreeCount() const { return levelThreeCount_; }

private:
    struct Side;
    int32_t OpenLevel(int level);
    int32_t CloseLevel(int level);
    // Hands the pending batch to the workers (encoding and halving) and
    // starts a new one in the other buffers; the batch handed over before
    // is written out first.
    int32_t FlushBatch(int level);
    // Waits for the batch on the workers and writes it out, in order.
    int32_t FinishBatchInFlight();
    Side& SideFor(bool night);

    FarTileSettings settings_;
    RunContext run_;
    WorkerPool thisThread_{1};  // the workers of a run without any
    WorkerPool& workers_;
    int32_t edge_ = 32;
    size_t entryBytes_ = 0;  // E^2: one quadrant or one halved tile
    size_t tileBytes_ = 0;   // 4 E^2: one assembled tile
    std::unique_ptr<Side> day_;
    std::unique_ptr<Side> night_;
    FarTileTable table_;
    int32_t base_ = 0;
    int32_t levelThreeCount_ = 0;
    int nextLevel_ = kFirstFarTileLevel;
    std::vector<int32_t> previousMap_;  // the previous level's far tiles, level-local numbers
    int32_t previousMapWidth_ = 0;
    std::vector<FarTileKey> batchKeys_;  // the pending batch, in buffer fill_
    size_t fill_ = 0;                   // which of each side's two pixel buffers is filled
    struct Batch;                       // a batch on the workers
    std::unique_ptr<Batch> inFlight_;
    DdsHeaderBytes header_{};
    StandaloneFarTileFolder testTiles_;  // open when test tiles are written
};

// The rebuild's far tiles as the level pass asks for them: the builder is
// begun at level 3 and finished at level 5.  Level 3 reads the level-2 tile
// numbers (gridWidth = twice level 3's width).  A step that fails has
// printed which file failed; its amount comes back in the problem.
class RebuildFarTiles : public FarTileLevels {
public:
    RebuildFarTiles(FarTileBuilder& builder, std::span<const int32_t> tileOffsetGrid, int32_t gridWidth)
        : builder_(builder), tileOffsetGrid_(tileOffsetGrid), gridWidth_(gridWidth) {}

    Done FillFarTiles(TheaterLClass& level, const RunContext& run) override;

private:
    FarTileBuilder& builder_;
    std::span<const int32_t> tileOffsetGrid_;
    int32_t gridWidth_;
};

}  // namespace kestrel::landsmith
