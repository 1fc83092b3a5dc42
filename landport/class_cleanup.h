// Cleaning a grid of land classes up before it becomes tiles, and counting
// its codes.
//
// Patches are 4-connected: posts of one code that touch by a side.  A patch
// of fewer than minArea posts takes the code that most of its neighbouring
// posts (the posts outside it that touch it by a side, each counted once)
// hold; a tie goes to the lowest code.  In each pass the patches are found
// first, then taken in the order of their first post (rows south first,
// west to east); a patch next to a post changed in that pass waits for the
// next pass, so that each change joins the patch to a neighbour as it
// stands and the number of patches only falls.  Passes repeat until no
// patch changes: every patch left is at least minArea posts, or has no
// neighbour to join.  The first pass looks at each post a few times, later
// passes only at the patches that changed or waited (any other is as
// large, or as alone, as it was).  Grids of fewer than 2^32 posts.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "landport/class_grid.h"
#include "landport/class_table.h"

namespace kestrel::landport {

struct CleanupOptions {
    int64_t minArea = 0;  // patches of fewer posts merge; 0 or 1 changes nothing
    // Posts of this code (the posts a raster does not cover) are left as
    // they are and count as no one's neighbour.
    std::optional<int32_t> untouchedCode;
};

struct CleanupResult {
    ClassGrid grid;
    int64_t changedPosts = 0;
    int32_t passes = 0;  // the passes that changed posts
};

CleanupResult RemoveSmallPatches(const ClassGrid& grid, const CleanupOptions& options);

struct CodeCount {
    int32_t code = 0;
    int64_t posts = 0;
    bool operator==(const CodeCount&) const = default;
};

// How many posts hold each code, by code ascending.
std::vector<CodeCount> CountCodes(std::span<const int32_t> codes);

// The codes of counts that table has no row for (by value), by code
// ascending, with their post counts.
std::vector<CodeCount> UnmappedCodes(std::span<const CodeCount> counts, const ClassTable& table);

}  // namespace kestrel::landport
