#include "core/progress.h"

#include <gtest/gtest.h>

namespace kestrel {
namespace {

TEST(Progress, PercentIsTheCeilingInSinglePrecision) {
    const struct {
        int64_t done;
        int64_t total;
        int64_t scale;
        int percent;
    } rows[] = {
        {0, 10, 100, 0},
        {1, 3, 100, 34},        // 33.33 goes up
        {3, 3, 100, 100},
        {1, 4095, 100, 1},      // a 4096-post level's first row
        {4094, 4095, 100, 100},  // 99.976 goes up
        {16, 4096, 1600, 7},    // a level reports after every 16 block rows
        {1, 128, 3200, 25},     // MEA cell rows
        {0, 0, 100, 100},       // a one-row job (width - 1 = 0) has finished
        {5, -1, 100, 100},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(row.percent, ProgressPercent(row.done, row.total, row.scale))
            << row.done << "/" << row.total << " x " << row.scale;
    }
}

}  // namespace
}  // namespace kestrel
