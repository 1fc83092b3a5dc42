#include "landport/class_cleanup.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace kestrel::landport {

// Rows north first, as the cases are written.
void PrintTo(const ClassGrid& grid, std::ostream* out) {
    for (int32_t y = grid.height - 1; y >= 0; --y) {
        *out << "\n";
        for (int32_t x = 0; x < grid.width; ++x) *out << grid.At(x, y) << ' ';
    }
}

namespace {

CleanupOptions MinArea(int64_t posts, std::optional<int32_t> untouched = std::nullopt) {
    CleanupOptions options;
    options.minArea = posts;
    options.untouchedCode = untouched;
    return options;
}

// A grid from rows written north first, one character a post ('0'..'9').
ClassGrid GridOf(const std::vector<std::string>& northFirst) {
    ClassGrid grid(static_cast<int32_t>(northFirst[0].size()), static_cast<int32_t>(northFirst.size()));
    for (int32_t y = 0; y < grid.height; ++y) {
        const std::string& row = northFirst[static_cast<size_t>(grid.height - 1 - y)];
        for (int32_t x = 0; x < grid.width; ++x) grid.codes[grid.IndexOf(x, y)] = row[static_cast<size_t>(x)] - '0';
    }
    return grid;
}

// The size of every 4-connected patch, found by growing regions until
// nothing changes (a different way from the code under test).
std::vector<int64_t> PatchSizes(const ClassGrid& grid, int32_t untouched = -1000) {
    std::vector<int64_t> label(grid.codes.size());
    for (size_t i = 0; i < label.size(); ++i) label[i] = static_cast<int64_t>(i);
    for (bool changed = true; changed;) {
        changed = false;
        for (int32_t y = 0; y < grid.height; ++y) {
            for (int32_t x = 0; x < grid.width; ++x) {
                const size_t i = grid.IndexOf(x, y);
                for (const auto& [dx, dy] : {std::pair{1, 0}, std::pair{0, 1}, std::pair{-1, 0}, std::pair{0, -1}}) {
                    const int32_t nx = x + dx, ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= grid.width || ny >= grid.height) continue;
                    const size_t n = grid.IndexOf(nx, ny);
                    if (grid.codes[n] == grid.codes[i] && label[n] < label[i]) label[i] = label[n], changed = true;
                }
            }
        }
    }
    std::vector<int64_t> count(label.size(), 0);
    for (size_t i = 0; i < label.size(); ++i) ++count[static_cast<size_t>(label[i])];
    std::vector<int64_t> sizes;
    for (size_t i = 0; i < label.size(); ++i) {
        if (label[i] == static_cast<int64_t>(i) && grid.codes[i] != untouched) sizes.push_back(count[i]);
    }
    return sizes;
}

TEST(ClassCleanup, SmallPatchesTakeTheirNeighboursMajority) {
    const struct {
        const char* what;
        std::vector<std::string> before;
        int64_t minArea;
        std::vector<std::string> after;
    } cases[] = {
        {"a patch of 4 under 5 goes", {"11111", "12211", "12211", "11111"}, 5, {"11111", "11111", "11111", "11111"}},
        {"a patch of 4 at 4 stays", {"11111", "12211", "12211", "11111"}, 4, {"11111", "12211", "12211", "11111"}},
        {"diagonal posts are not one patch", {"2111", "1211", "1121", "1112"}, 2, {"1111", "1111", "1111", "1111"}},
        // The 3s see four posts of 7 and two of 5 (corners are no neighbours).
        {"the majority wins", {"55777", "53377", "57777"}, 3, {"55777", "57777", "57777"}},
        // The 3 sees two posts of 5 and two of 4.
        {"a tie goes to the lowest code", {"55555", "44355", "44444"}, 2, {"55555", "44455", "44444"}},
        {"minimum area 1 changes nothing", {"12", "21"}, 1, {"12", "21"}},
        {"a grid of one patch stays", {"33", "33"}, 100, {"33", "33"}},
    };
    for (const auto& c : cases) {
        const CleanupResult result = RemoveSmallPatches(GridOf(c.before), MinArea(c.minArea));
        EXPECT_EQ(result.grid, GridOf(c.after)) << c.what;
        int64_t differ = 0;
        for (size_t i = 0; i < result.grid.codes.size(); ++i)
            differ += result.grid.codes[i] != GridOf(c.before).codes[i];
        EXPECT_EQ(result.changedPosts, differ) << c.what;
    }
}

TEST(ClassCleanup, RepeatsUntilStable) {
    // The ring of 2s (8 posts) goes into the 1s first; then the 3 it held
    // has only 1s around it.
    const ClassGrid before = GridOf({"11111", "12221", "12321", "12221", "11111"});
    const CleanupResult result = RemoveSmallPatches(before, MinArea(10));
    EXPECT_EQ(result.grid, GridOf({"11111", "11111", "11111", "11111", "11111"}));
    EXPECT_EQ(result.changedPosts, 9);
    EXPECT_GE(result.passes, 2);
}

ClassGrid NoisyGrid(int32_t width, uint32_t seed, int32_t codes) {
    ClassGrid grid(width, width);
    uint32_t state = seed;
    for (int32_t& code : grid.codes) {
        state = state * 1664525U + 1013904223U;
        code = static_cast<int32_t>((state >> 16) % static_cast<uint32_t>(codes));
    }
    return grid;
}

TEST(ClassCleanup, EveryPatchLeftIsLargeEnoughAndTheResultRepeats) {
    const struct {
        ClassGrid grid;
        int64_t minArea;
    } cases[] = {
        {NoisyGrid(96, 7, 3), 6},
        {NoisyGrid(64, 11, 2), 40},
        {GridOf({"12121212", "21212121", "12121212", "21212121"}), 3},  // every patch one post
    };
    for (const auto& c : cases) {
        const CleanupResult result = RemoveSmallPatches(c.grid, MinArea(c.minArea));
        for (const int64_t size : PatchSizes(result.grid)) ASSERT_GE(size, c.minArea) << c.grid.width;
        EXPECT_EQ(RemoveSmallPatches(c.grid, MinArea(c.minArea)).grid, result.grid);
        EXPECT_GT(result.changedPosts, 0);
    }
    // Compared between the Linux and the Windows builds.
    uint64_t h = 14695981039346656037ULL;
    for (const int32_t code : RemoveSmallPatches(NoisyGrid(256, 3, 4), MinArea(9)).grid.codes) {
        h = (h ^ static_cast<uint32_t>(code)) * 1099511628211ULL;
    }
    std::printf("clean-up digest: %016llx\n", static_cast<unsigned long long>(h));
}

TEST(ClassCleanup, UntouchedPostsStayAndCountAsNoNeighbour) {
    // The lone 2 has three 9s (untouched) and one 1 around it.
    const ClassGrid before = GridOf({"99911", "92911", "91111", "11111"});
    const CleanupResult result = RemoveSmallPatches(before, MinArea(3, 9));
    EXPECT_EQ(result.grid, GridOf({"99911", "91911", "91111", "11111"}));
    // Without untouched posts the 9s decide.
    EXPECT_EQ(RemoveSmallPatches(before, MinArea(3)).grid.At(1, 2), 9);
}

TEST(ClassCleanup, CountsCodesAndFindsThoseWithoutARow) {
    const std::vector<int32_t> codes = {10, 20, 10, 99999, -5, 70000, 20, 20, 65535, 0};
    const std::vector<CodeCount> counts = CountCodes(codes);
    EXPECT_EQ(counts, (std::vector<CodeCount>{{-5, 1}, {0, 1}, {10, 2}, {20, 3}, {65535, 1}, {70000, 1}, {99999, 1}}));
    ClassTable table;
    table.classes = {
        {"10", 10, "Trees", {7}, 0}, {"20", 20, "Shrubs", {8}, 0}, {"zero", std::nullopt, "Named", {1}, 0}};
    EXPECT_EQ(UnmappedCodes(counts, table),
              (std::vector<CodeCount>{{-5, 1}, {0, 1}, {65535, 1}, {70000, 1}, {99999, 1}}));
    table.classes.push_back({"0", 0, "Nothing", {0}, 0});
    table.classes.push_back({"-5", -5, "Below", {0}, 0});
    EXPECT_EQ(UnmappedCodes(counts, table), (std::vector<CodeCount>{{65535, 1}, {70000, 1}, {99999, 1}}));
    EXPECT_TRUE(CountCodes({}).empty());
}

}  // namespace
}  // namespace kestrel::landport
