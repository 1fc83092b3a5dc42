// The test tiles of a build (WriteTestTiles): every far tile also as a
// standalone DDS file in the theater's texture/test folder, named
// [N]<level>_<t0>-<t1>-<t2>-<t3>.dds.
// A build makes tens of thousands of them, so the folder is read once, when
// the far tiles begin, and each tile then goes straight into the run's
// commit as one small write: no look through the folder and no flush of its
// own per tile (the commit flushes them with the run's other files, all at
// once, before any replaces its old file).  An old tile that holds the same
// bytes already is left as it is: a rebuild whose far tiles did not change
// writes, moves and frees no file for them.  A tile whose file cannot be
// created (the folder is read-only, a folder or a read-only file stands at
// its name) is left out silently, and the run goes on.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/content_hash.h"
#include "core/run_context.h"
#include "formats/dds_header.h"
#include "landsmith/far_tile_table.h"

namespace kestrel::landsmith {

// The file name of a test tile.
std::string TestTileName(int level, const FarTileKey& key, bool night);

class StandaloneFarTileFolder {
public:
    // Looks at the theater's texture/test folder: without one, no test tile
    // is written.  The names of its files are read here, once; a tile
    // replaces an old file whose name differs from its own only in case, as
    // every file of the simulator is found.
    void Open(const std::string& theaterFolder, const RunContext& run);
    bool IsOpen() const { return open_; }

    // Writes the tile: the DDS magic, the header, then its blocks.
    void Write(const std::string& name, const DdsHeaderBytes& header, std::span<const uint8_t> blocks);

private:
    // Writes the new file of target through the run's commit.
    void Stage(const std::string& target, bool targetExists, uint32_t permissions);

    bool open_ = false;
    RunContext run_;
    std::string folder_;      // absolute, links resolved
    bool covered_ = false;    // its files can go through the run's commit
    uint32_t newPermissions_ = 0;
    std::unordered_set<std::string> names_;                      // the folder's entries at Open
    std::unordered_map<std::string, std::string> byLowerCase_;   // the first of them, alphabetically, for a name in lower case
    std::vector<uint8_t> bytes_;
    ContentHash hash_;
};

}  // namespace kestrel::landsmith
