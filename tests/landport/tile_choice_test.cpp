#include "landport/tile_choice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

namespace kestrel::landport {
namespace {

std::vector<int32_t> Tiles(int32_t first, int32_t count) {
    std::vector<int32_t> tiles;
    for (int32_t k = 0; k < count; ++k) tiles.push_back(first + k);
    return tiles;
}

ClassTable ThreeClasses() {
    ClassTable table;
    table.classes = {
        {"10", 10, "Trees", Tiles(7, 4), 0}, {"80", 80, "Water", {0}, 0}, {"30", 30, "Grass", Tiles(1, 6), 0}};
    return table;
}

// Patches of the three classes (and some posts kept) on a width x width grid.
std::vector<int32_t> PatchyClasses(int32_t width) {
    std::vector<int32_t> classes(static_cast<size_t>(width) * static_cast<size_t>(width));
    for (int32_t y = 0; y < width; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const int32_t band = (x / 37 + y / 23 + (x * y) / 4001) % 7;
            classes[static_cast<size_t>(y * width + x)] = band == 6 ? kKeepTile : band % 3;
        }
    }
    return classes;
}

uint64_t Fnv64(const std::vector<int32_t>& values) {
    uint64_t h = 14695981039346656037ULL;
    for (const int32_t v : values) {
        for (int b = 0; b < 4; ++b) {
            h ^= (static_cast<uint32_t>(v) >> (8 * b)) & 0xFF;
            h *= 1099511628211ULL;
        }
    }
    return h;
}

TEST(TileChoice, SameTilesEveryRunAndForAnyRowOrder) {
    constexpr int32_t kWidth = 512;
    const ClassTable table = ThreeClasses();
    const std::vector<int32_t> classes = PatchyClasses(kWidth);
    const std::vector<int32_t> current(classes.size(), 999);
    const std::vector<int32_t> first = ChooseTiles(classes, kWidth, kWidth, table, current);
    EXPECT_EQ(ChooseTiles(classes, kWidth, kWidth, table, current), first);

    // The same classes with the table's rows in another order.
    ClassTable reordered;
    reordered.classes = {table.classes[2], table.classes[0], table.classes[1]};
    std::vector<int32_t> remapped = classes;
    for (int32_t& c : remapped) c = c == kKeepTile ? c : (c + 1) % 3;
    EXPECT_EQ(ChooseTiles(remapped, kWidth, kWidth, reordered, current), first);

    for (size_t i = 0; i < classes.size(); ++i) {
        if (classes[i] == kKeepTile) {
            ASSERT_EQ(first[i], 999) << i;
        } else {
            const std::vector<int32_t>& own = table.classes[static_cast<size_t>(classes[i])].tiles;
            ASSERT_NE(std::find(own.begin(), own.end(), first[i]), own.end()) << i;
        }
    }
    // Compared between the Linux and the Windows builds.
    std::printf("tile choice digest: %016llx\n", static_cast<unsigned long long>(Fnv64(first)));
}

// The longest run of one value along the rows and along the columns.
int32_t LongestRun(const std::vector<int32_t>& tiles, int32_t width) {
    int32_t longest = 0;
    for (int pass = 0; pass < 2; ++pass) {
        for (int32_t a = 0; a < width; ++a) {
            int32_t run = 0;
            int32_t last = -1;
            for (int32_t b = 0; b < width; ++b) {
                const int32_t t = tiles[static_cast<size_t>(pass == 0 ? a * width + b : b * width + a)];
                run = t == last ? run + 1 : 1;
                last = t;
                longest = std::max(longest, run);
            }
        }
    }
    return longest;
}

TEST(TileChoice, NoLongRunsAndEvenSharesOverALargePatch) {
    constexpr int32_t kWidth = 1024;
    for (const int32_t count : {2, 3, 4, 6, 16}) {
        for (const char* code : {"10", "sea", "snow"}) {
            ClassTable table;
            table.classes = {{code, std::nullopt, "One", Tiles(100, count), 0}};
            const std::vector<int32_t> classes(static_cast<size_t>(kWidth) * kWidth, 0);
            const std::vector<int32_t> tiles =
                ChooseTiles(classes, kWidth, kWidth, table, std::vector<int32_t>(classes.size(), 0));
            EXPECT_LE(LongestRun(tiles, kWidth), kLongestTileRun) << count << " tiles, " << code;
            std::map<int32_t, int64_t> share;
            for (const int32_t t : tiles) ++share[t];
            ASSERT_EQ(share.size(), static_cast<size_t>(count)) << code;
            const double even = static_cast<double>(tiles.size()) / count;
            for (const auto& [tile, posts] : share) {
                EXPECT_NEAR(static_cast<double>(posts) / even, 1.0, 0.1)
                    << count << " tiles, " << code << " tile " << tile;
            }
        }
    }
}

TEST(TileChoice, OneTileAndDifferentClassesDifferentPatterns) {
    constexpr int32_t kWidth = 64;
    ClassTable table;
    table.classes = {{"a", std::nullopt, "A", {5}, 0},
                     {"b", std::nullopt, "B", Tiles(1, 4), 0},
                     {"c", std::nullopt, "C", Tiles(1, 4), 0}};
    const std::vector<int32_t> current(kWidth * kWidth, 0);
    EXPECT_EQ(ChooseTiles(std::vector<int32_t>(current.size(), 0), kWidth, kWidth, table, current),
              std::vector<int32_t>(current.size(), 5));
    EXPECT_NE(ChooseTiles(std::vector<int32_t>(current.size(), 1), kWidth, kWidth, table, current),
              ChooseTiles(std::vector<int32_t>(current.size(), 2), kWidth, kWidth, table, current));
}

}  // namespace
}  // namespace kestrel::landport
