// libFuzzer target: any bytes as Landtweak's component files, as a raw
// elevation file and as a raw grid.  Input: a byte giving the level width
// (modulo 40), a byte giving the level (modulo 6), then the file.
//
// An imported component holds the file's values and changes nothing else;
// a refused one leaves the level as it was; a file of exactly the right size
// is always taken.  The raw readers size their grid by the exact integer
// square root and give back the file's values.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "console/console_silence.h"
#include "core/error_amounts.h"
#include "core/raw_grid_file.h"
#include "core/theater_level.h"
#include "formats/byte_order.h"
#include "formats/raw_grid.h"
#include "fuzz/fuzz_support.h"
#include "landtweak/component_files.h"
#include "tools/theater_generator.h"

using namespace kestrel;
using namespace kestrel::landtweak;

namespace {

constexpr int kWidths = 40;
const Component kComponents[] = {Component::kTiles, Component::kElevations, Component::kPalette,
                                  Component::kTheta, Component::kPhi,        Component::kThetaPhi};

void WriteSeeds(fuzz::Seeds& seeds) {
    ConsoleSilence quiet;
    // The component files of a 16-post sample level (level 2 of one segment).
    TheaterLClass level;
    if (FillSampleLevel(level, {1, 5}, 2) != 0) return;
    for (const Component component : kComponents) {
        if (ExportComponent(level, component, seeds.WorkFolder(), fuzz::Unflushed()) != 0) continue;
        const std::string name = ComponentFileName(component, level.lod);
        std::string input = {static_cast<char>(level.mapWidth), static_cast<char>(level.lod)};
        const std::vector<uint8_t> bytes = fuzz::ReadFile(seeds.WorkFolder() + "/" + name);
        seeds.Add(name, input + std::string(bytes.begin(), bytes.end()));
    }
    // A raw elevation grid of 5 x 5 posts and one with bytes beyond its square.
    std::vector<int16_t> heights(25);
    for (size_t i = 0; i < heights.size(); ++i) heights[i] = static_cast<int16_t>(i * 1001 - 12000);
    std::vector<uint8_t> grid = EncodeElevationGrid(heights);
    grid.insert(grid.begin(), {5, 0});
    seeds.Add("elevation_5", grid);
    grid.insert(grid.end(), {1, 2, 3});
    seeds.Add("elevation_5_and_more", grid);
}

// Every post differs, so that a changed post shows.
void FillPattern(TheaterLClass& level) {
    for (int r = 0; r < level.mapWidth; ++r) {
        for (int c = 0; c < level.mapWidth; ++c) {
            const int n = r * 131 + c;
            level.SetPost(r, c, {n * 7919 - 5000, static_cast<int16_t>(n * 3 - 900), static_cast<uint8_t>(n),
                                 static_cast<uint8_t>(n * 5), static_cast<uint8_t>(n * 11)});
        }
    }
}

// The post of the pattern with the component's value taken from the file.
TerrainPost Imported(TerrainPost post, Component component, const uint8_t* file, size_t index) {
    switch (component) {
        case Component::kTiles: post.tileOffset = static_cast<int32_t>(LoadLE32(file + 4 * index)); break;
        case Component::kElevations: post.elevation = static_cast<int16_t>(LoadLE16(file + 2 * index)); break;
        case Component::kPalette: post.paletteOffset = file[index]; break;
        case Component::kTheta: post.normalTheta = file[index]; break;
        case Component::kPhi: post.normalPhi = file[index]; break;
        case Component::kThetaPhi:
            post.normalTheta = file[2 * index];
            post.normalPhi = file[2 * index + 1];
            break;
    }
    return post;
}

void CheckComponent(Component component, int32_t width, int32_t lod, const std::string& folder,
                    std::span<const uint8_t> file) {
    TheaterLClass level;
    KESTREL_FUZZ_CHECK(level.Allocate(width) == 0);
    level.lod = lod;
    FillPattern(level);
    TheaterLClass pattern;
    KESTREL_FUZZ_CHECK(pattern.Allocate(width) == 0);
    FillPattern(pattern);

    const int32_t amount = ImportComponent(level, component, folder);
    KESTREL_FUZZ_CHECK(amount == 0 || amount == kOneProblem);
    KESTREL_FUZZ_CHECK(level.mapWidth == width);
    if (static_cast<int64_t>(file.size()) == ComponentFileBytes(component, width) && width > 0) {
        KESTREL_FUZZ_CHECK(amount == 0);
    }
    KESTREL_FUZZ_CHECK(level.modified == (amount == 0));
    for (int r = 0; r < width; ++r) {
        for (int c = 0; c < width; ++c) {
            const size_t index = level.PostIndex(r, c);
            const TerrainPost expected =
                amount == 0 ? Imported(pattern.PostAt(r, c), component, file.data(), index) : pattern.PostAt(r, c);
            KESTREL_FUZZ_CHECK(level.PostAt(r, c) == expected);
        }
    }
}

// floor(sqrt(count)), exactly.
int64_t IntegerSquareRoot(int64_t count) {
    int64_t root = 0;
    for (int64_t step = int64_t{1} << 31; step > 0; step >>= 1) {
        const __int128 next = root + step;
        if (next * next <= count) root += step;
    }
    return root;
}

template <class T>
void CheckRawGrid(const std::string& path, std::span<const uint8_t> file) {
    LevelArray<T> values;
    const RawGridRead read = ReadRawGridFile(path, {}, values);
    KESTREL_FUZZ_CHECK(read.status == RawGridStatus::kRead && read.size == static_cast<int64_t>(file.size()));
    const int32_t width = read.width;
    KESTREL_FUZZ_CHECK(width == IntegerSquareRoot(static_cast<int64_t>(file.size() / sizeof(T))));
    KESTREL_FUZZ_CHECK(values.size() == static_cast<size_t>(width) * static_cast<size_t>(width));
    for (size_t i = 0; i < values.size(); ++i) {
        const uint8_t* p = file.data() + i * sizeof(T);
        KESTREL_FUZZ_CHECK(values[i] == static_cast<T>(sizeof(T) == 4 ? LoadLE32(p) : LoadLE16(p)));
    }
}

// The width rule on any size and element size, as a file size could give.
void CheckWidthRule(std::span<const uint8_t> file) {
    if (file.size() < 12) return;
    const auto size = static_cast<int64_t>(LoadLE64(file.data()));
    const auto elementBytes = static_cast<int32_t>(LoadLE32(file.data() + 8));
    const int32_t width = RawGridWidthForSize(size, elementBytes);
    if (elementBytes <= 0 || size < elementBytes) {
        KESTREL_FUZZ_CHECK(width == 0);
        return;
    }
    const int64_t root = IntegerSquareRoot(size / elementBytes);
    KESTREL_FUZZ_CHECK(width == (root > INT32_MAX ? INT32_MAX : root));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::WriteSeedsIfAsked(WriteSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    static ConsoleSilence quiet;
    const int32_t width = data[0] % kWidths;
    const int32_t lod = data[1] % kLevelCount;
    const std::span<const uint8_t> file(data + 2, size - 2);

    const std::string& folder = fuzz::ScratchFolder("component_files");
    for (const Component component : kComponents) {
        KESTREL_FUZZ_CHECK(fuzz::WriteFile(folder + "/" + ComponentFileName(component, lod), file));
    }
    for (const Component component : kComponents) CheckComponent(component, width, lod, folder, file);

    const std::string raw = folder + "/grid.raw";
    KESTREL_FUZZ_CHECK(fuzz::WriteFile(raw, file));
    ElevationGrid grid;
    KESTREL_FUZZ_CHECK(ReadElevationFile(raw, grid) == ElevationFileResult::kRead);
    KESTREL_FUZZ_CHECK(grid.width == IntegerSquareRoot(static_cast<int64_t>(file.size() / 2)));
    KESTREL_FUZZ_CHECK(grid.values.size() == static_cast<size_t>(grid.width) * static_cast<size_t>(grid.width));
    for (size_t i = 0; i < grid.values.size(); ++i) {
        KESTREL_FUZZ_CHECK(grid.values[i] == static_cast<int16_t>(LoadLE16(file.data() + 2 * i)));
    }
    CheckRawGrid<int16_t>(raw, file);
    CheckRawGrid<int32_t>(raw, file);
    CheckWidthRule(file);
    return 0;
}
