// The table row each post of a class grid takes: the step between the
// classes (from a land-cover raster or from the elevations) and the tile
// choice (tile_choice.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "landport/class_cleanup.h"
#include "landport/class_grid.h"
#include "landport/class_table.h"

namespace kestrel::landport {

struct ClassRows {
    // Per post: its row in the table, or kKeepTile.  Empty when the grid
    // is refused.
    std::vector<int32_t> rows;
    // Codes with no row (and no default to take), with their post counts,
    // by code ascending: the grid is refused when there are any.
    std::vector<CodeCount> unmapped;
    // Set when the default names no row of the table.
    bool defaultMissing = false;
};

// Rows by raster value.  Posts holding untouchedCode (the posts the raster
// does not cover) keep their tiles; a value without a row takes the row of
// defaultValue when one is given.
ClassRows RowsOfValues(const ClassGrid& grid, const ClassTable& table, std::optional<int32_t> untouchedCode,
                       std::optional<int32_t> defaultValue);

// Rows of a grid of elevation classes (elevation_classes.h), by their names
// in the code column; a class without a row is listed in unmapped by its
// ElevationClass value.
ClassRows RowsOfElevationClasses(const ClassGrid& grid, const ClassTable& table);

}  // namespace kestrel::landport
