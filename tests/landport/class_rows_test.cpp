#include "landport/class_rows.h"

#include <gtest/gtest.h>

#include <vector>

#include "landport/elevation_classes.h"
#include "landport/tile_choice.h"

namespace kestrel::landport {
namespace {

ClassGrid Row(std::vector<int32_t> codes) {
    ClassGrid grid(static_cast<int32_t>(codes.size()), 1);
    grid.codes = std::move(codes);
    return grid;
}

ClassTable TreesAndWater() {
    ClassTable table;
    table.classes = {{"80", 80, "Water", {0}, 0}, {"10", 10, "Trees", {7, 8}, 0}, {"sea", std::nullopt, "Sea", {0}, 0}};
    return table;
}

TEST(ClassRows, RowsByValueKeepUncoveredPostsAndRefuseUnmappedCodes) {
    const ClassGrid grid = Row({10, 10, 80, 0, 10, 255, 30, 30, 30, 255});
    const ClassTable table = TreesAndWater();
    // 0 (no data) keeps its tiles; 30 and 255 have no row.
    const ClassRows refused = RowsOfValues(grid, table, 0, std::nullopt);
    EXPECT_TRUE(refused.rows.empty());
    EXPECT_EQ(refused.unmapped, (std::vector<CodeCount>{{30, 3}, {255, 2}}));
    EXPECT_FALSE(refused.defaultMissing);

    const ClassRows withDefault = RowsOfValues(grid, table, 0, 80);
    EXPECT_TRUE(withDefault.unmapped.empty());
    EXPECT_EQ(withDefault.rows, (std::vector<int32_t>{1, 1, 0, kKeepTile, 1, 0, 0, 0, 0, 0}));

    // Without an uncovered code, 0 is a code like any other.
    EXPECT_EQ(RowsOfValues(grid, table, std::nullopt, std::nullopt).unmapped,
              (std::vector<CodeCount>{{0, 1}, {30, 3}, {255, 2}}));
    // A default must be a row's value (a class name is none).
    const ClassRows badDefault = RowsOfValues(grid, table, 0, 20);
    EXPECT_TRUE(badDefault.defaultMissing);
    EXPECT_TRUE(badDefault.rows.empty());
}

TEST(ClassRows, ElevationClassesByName) {
    const ClassGrid grid = Row({static_cast<int32_t>(ElevationClass::kSea), static_cast<int32_t>(ElevationClass::kSnow),
                                static_cast<int32_t>(ElevationClass::kLow)});
    const ClassTable& builtIn = DefaultElevationTable();
    EXPECT_EQ(
        RowsOfElevationClasses(grid, builtIn).rows,
        (std::vector<int32_t>{builtIn.IndexOfName("sea"), builtIn.IndexOfName("snow"), builtIn.IndexOfName("low")}));
    const ClassRows partial = RowsOfElevationClasses(grid, TreesAndWater());
    EXPECT_TRUE(partial.rows.empty());
    EXPECT_EQ(partial.unmapped, (std::vector<CodeCount>{{static_cast<int32_t>(ElevationClass::kLow), 1},
                                                        {static_cast<int32_t>(ElevationClass::kSnow), 1}}));
}

}  // namespace
}  // namespace kestrel::landport
