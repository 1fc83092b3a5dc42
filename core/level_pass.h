// The one pass over a theater's levels that every writing tool runs: each
// requested level is read (or created), worked on in a fixed order and
// saved, and everything it meets is reported through the run, as messages,
// events (report.h) and problems (problem.h).  The front doors only say
// what the pass is to do (LevelPassRequest), add their own work at two
// fixed places (LevelHooks) and word the reports.
//
// The order inside a level: kLevelStarted; the load (or the allocation);
// kLevelReady; BeforeEdits; the elevation grid; the MEA file (level 0);
// the normals; the palette-offset image; AfterEdits; the tile numbers
// (levels 0 to 2) or the far tiles (3 to 5); kSavingLevel and the save.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/mea_file.h"
#include "core/problem.h"
#include "core/result.h"
#include "core/run_context.h"
#include "core/theater_level.h"

namespace kestrel {

// Whether a level is read from its files or created empty.
enum class LevelStart { kLoad, kAllocate };
// Whether a level is saved only when a step changed it, or always.
enum class LevelSaveRule { kWhenModified, kAlways };
// What a save that fails does to the pass.  kStopRun saves every level
// before the next one is read, whatever overlapSaves says: which level the
// pass stops at must not depend on how fast the saves run.
enum class SaveFailure { kCountAndGoOn, kStopRun };

// A level-0 elevation grid.  It goes into each level whose width is
// width >> lod; any other level is skipped for it (kElevationDoesNotFit).
struct ElevationInput {
    std::span<const int16_t> grid;  // width x width values
    int32_t width = 0;
    int16_t method = 1;
};

// The MEA file, written from level 0 once its elevations are in.
struct MeaOutput {
    int border = kMeaBorderPlain;
    std::string path;
};

// When a palette-offset image of width WI fits level L of width n.  The two
// tools have always differed, and both rules stay so that their outputs do:
// landtweak scales first (WI x 4 / 2^L == n, SourceFitsLevel), the rebuild
// shifts first ((WI >> L) x 4 == n), so that an image of WT + 1 is skipped
// at level 0 only.
enum class PaletteFit { kScaledWidth, kShiftedWidth };

struct PaletteInput {
    std::span<const uint8_t> pixels;  // width x width, row by row
    int32_t width = 0;
    PaletteFit fit = PaletteFit::kScaledWidth;
    // When above 0 and below width, the levels read only the first
    // cropToWidth x cropToWidth pixels (the rebuild's image wider than its
    // tile grid): they are copied out once, when a level first takes them.
    int32_t cropToWidth = 0;
};

// Tile numbers for levels 0 to 2.
struct TileInput {
    std::span<const int32_t> tiles;  // width x width
    int32_t width = 0;
};

// A front door's own work on a level, at two fixed places of the order.
// Whatever a hook reports goes through run, in order with the pass's own
// reports.  A hook that fails has reported its problem; the pass then
// stops, with that problem as the stop.
class LevelHooks {
public:
    virtual ~LevelHooks() = default;
    // Before the level's edits (landtweak's exports and component import).
    virtual Done BeforeEdits(TheaterLClass& level, const RunContext& run);
    // After the edits, before the tiles (landport's painting or re-indexing).
    virtual Done AfterEdits(TheaterLClass& level, const RunContext& run);
};

// The first level that has far tiles rather than tile numbers.
inline constexpr int kFirstFarTileLevel = 3;

// The far tiles of levels 3, 4 and 5, made from each level before its save.
// They are called strictly in that order (each level builds on the last),
// so a request with far tiles lists those levels in ascending order.  One
// that fails has reported its problem; the pass then stops.
class FarTileLevels {
public:
    virtual ~FarTileLevels() = default;
    virtual Done FillFarTiles(TheaterLClass& level, const RunContext& run) = 0;
};

struct LevelPassRequest {
    std::string terrainFolder;  // resolved once by the front door
    std::vector<int> levels;    // in the order to work them
    LevelStart start = LevelStart::kLoad;
    int32_t tileGridWidth = 0;  // kAllocate: level L is (tileGridWidth >> L) x 4 posts wide
    std::optional<ElevationInput> elevation;
    std::optional<MeaOutput> mea;
    std::optional<int16_t> normalsMaximumPhi;  // none: no normals
    std::optional<PaletteInput> palette;
    std::optional<TileInput> tiles;
    FarTileLevels* farTiles = nullptr;
    LevelHooks* hooks = nullptr;
    LevelSaveRule save = LevelSaveRule::kWhenModified;
    SaveFailure onSaveFailure = SaveFailure::kCountAndGoOn;
    // Each save runs on a thread of its own beside the next level (with more
    // than one worker); what it reports still comes in one thread's order.
    bool overlapSaves = false;
};

struct LevelPassEnd {
    // What stopped the pass, reported already, after every save before it
    // was settled; none when every level was worked through.
    std::optional<Problem> stoppedBy;
    // The levels worked through to the end of their order (saved, or left
    // unsaved by the rule).  A damaged level, skipped, is not.
    std::array<bool, kLevelCount> worked{};
    int32_t savesFailed = 0;          // saves that could not write their files
    // What GenerateMeaFile returned (mea_file.h); a file it could not write
    // it has reported itself.
    int meaResult = 0;
    int levelsSavedWithPalette = 0;   // saved, and took the palette image
};

LevelPassEnd RunLevelPass(const LevelPassRequest& request, const RunContext& run);

}  // namespace kestrel
