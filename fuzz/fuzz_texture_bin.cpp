// libFuzzer target: any bytes as texture.bin.  A refused file leaves no
// sets; an accepted one holds every record its counts announce, and every
// tile number resolves to its tile's name or to none, never past the sets.
#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "landsmith/texture_bin.h"
#include "tools/texture_generator.h"

using namespace kestrel;
using namespace kestrel::landsmith;

namespace {

// Each seed is a complete texture.bin image for mutation to start from, ranging from a file with
// no sets to one set holding 18 tiles.
void WriteSeeds(fuzz::Seeds& seeds) {
    seeds.Add("one_tile", BuildSampleTextureBin({{"Tile00.bmp"}}));
    seeds.Add("no_records", BuildSampleTextureBin({{"abcd.bmp", "tile.bmp"}, {"long_tile_name.bmp"}}, 0, 0));
    seeds.Add("three_sets", BuildSampleTextureBin({{SampleTileName(0, 0), SampleTileName(0, 1)},
                                                   {SampleTileName(1, 0)},
                                                   {SampleTileName(2, 0), SampleTileName(2, 1), SampleTileName(2, 2)}},
                                                  2, 1));
    std::vector<std::string> many;
    for (int k = 0; k < 18; ++k) many.push_back(SampleTileName(0, k));
    seeds.Add("more_than_sixteen", BuildSampleTextureBin({many}, 1, 0));
    seeds.Add("no_sets", BuildSampleTextureBin({}));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Ends the process when a seed corpus is asked for; otherwise it returns and fuzzing goes on.
    fuzz::WriteSeedsIfAsked(WriteSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A new object for each input, so nothing parsed earlier can affect the checks.
    TextureBinClass bin;
    const int code = bin.Parse(std::span<const uint8_t>(data, size));
    if (code != kTextureBinOk) {
        KESTREL_FUZZ_CHECK(code == kTextureBinMalformed);
        KESTREL_FUZZ_CHECK(bin.setCount == 0 && bin.sets.empty() && !bin.Problem().empty());
    } else {
        KESTREL_FUZZ_CHECK(bin.Problem().empty());
        // The sign is tested before the cast, since a negative count would turn into a huge
        // size_t.
        KESTREL_FUZZ_CHECK(bin.setCount >= 0 && static_cast<size_t>(bin.setCount) == bin.sets.size());
        // Every record announced was read from the file.
        size_t recordBytes = 8;
        for (const TextureSet& set : bin.sets) {
            KESTREL_FUZZ_CHECK(set.tileCount >= 0 && static_cast<size_t>(set.tileCount) == set.tiles.size());
            recordBytes += 5;
            for (const TextureTile& tile : set.tiles) {
                const size_t nameLength = strnlen(tile.name.data(), kTextureNameSize);
                // The upper bound proves a terminator inside the array. The lower one keeps the
                // subtraction of 4 further down from wrapping around.
                KESTREL_FUZZ_CHECK(nameLength >= 4 && nameLength < kTextureNameSize);
                KESTREL_FUZZ_CHECK(tile.areaCount >= 0 && tile.pathCount >= 0);
                KESTREL_FUZZ_CHECK(tile.areas.size() == static_cast<size_t>(tile.areaCount) * kTextureAreaSize);
                KESTREL_FUZZ_CHECK(tile.paths.size() == static_cast<size_t>(tile.pathCount) * kTexturePathSize);
                recordBytes += kTextureNameSize + 8 + tile.areas.size() + tile.paths.size();
            }
        }
        KESTREL_FUZZ_CHECK(recordBytes <= size);
    }

    // Every tile number the sets own, and numbers beyond them.
    const int64_t count = bin.TileNumberCount();
    KESTREL_FUZZ_CHECK(count == int64_t{bin.setCount} * kTilesPerSet);
    for (int64_t n = 0; n < count; ++n) {
        const auto number = static_cast<int32_t>(n);
        const std::optional<std::string> name = bin.GetTileBaseName(number);
        const TextureSet& set = bin.sets[static_cast<size_t>(n / kTilesPerSet)];
        const int32_t k = number % kTilesPerSet;
        // A set owns kTilesPerSet numbers however many tiles it holds, so the slots past tileCount
        // have no name, and tiles past kTilesPerSet are not reached by number.
        if (k >= set.tileCount) {
            KESTREL_FUZZ_CHECK(!name);
            continue;
        }
        const TextureTile& tile = set.tiles[static_cast<size_t>(k)];
        // The base name is the stored one less its last four characters: "Tile00.bmp" gives
        // "Tile00".
        KESTREL_FUZZ_CHECK(name && *name == std::string(tile.name.data(), strnlen(tile.name.data(), kTextureNameSize) - 4));
    }
    // count itself is the first number past the sets; it is capped so that the cast cannot
    // overflow.
    for (const int32_t number : {-1, -16, INT32_MIN, INT32_MAX, static_cast<int32_t>(std::min<int64_t>(count, INT32_MAX))}) {
        // A large count could make INT32_MAX a number the sets own.
        if (number >= 0 && number < count) continue;
        KESTREL_FUZZ_CHECK(!bin.GetTileBaseName(number));
    }
    return 0;
}
