// libFuzzer target: any bytes as a Theater.O / Theater.L pair.  Input: a
// little-endian 32-bit length n, then n bytes of Theater.O and the rest as
// Theater.L (a length beyond the input takes all of it).
//
// The pair is loaded exactly when Theater.O is one entry per block of a
// square level and every entry names a whole block inside Theater.L; every
// post then comes from its block's record, and the level, saved and loaded
// again, is unchanged.  A refused pair leaves no posts behind.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "core/theater_level.h"
#include "formats/byte_order.h"
#include "fuzz/fuzz_support.h"
#include "tools/theater_generator.h"

using namespace kestrel;

namespace {

std::string Le32(uint32_t value) {
    std::string bytes(4, '\0');
    StoreLE32(reinterpret_cast<uint8_t*>(bytes.data()), value);
    return bytes;
}

std::string ReadText(const std::string& path) {
    const std::vector<uint8_t> bytes = fuzz::ReadFile(path);
    return {bytes.begin(), bytes.end()};
}

// The pair of a saved level as one input.
void AddLevel(fuzz::Seeds& seeds, const std::string& name, TheaterLClass& level) {
    level.lFilePath = seeds.WorkFolder() + "/Theater.L";
    level.oFilePath = seeds.WorkFolder() + "/Theater.O";
    if (level.Save(fuzz::Unflushed()) != 0) return;
    const std::string o = ReadText(level.oFilePath);
    seeds.Add(name, Le32(static_cast<uint32_t>(o.size())) + o + ReadText(level.lFilePath));
}

void WriteSeeds(fuzz::Seeds& seeds) {
    // Sample levels of one, four and sixteen blocks, and a uniform level
    // stored as a single shared block.
    for (const int lod : {2, 1, 0}) {
        TheaterLClass level;
        if (FillSampleLevel(level, {1, 7}, lod) == 0) AddLevel(seeds, "sample_l" + std::to_string(lod), level);
    }
    TheaterLClass flat;
    if (flat.Allocate(32) == 0) AddLevel(seeds, "uniform", flat);
}

bool Equal(const TheaterLClass& a, const TheaterLClass& b) {
    return a.mapWidth == b.mapWidth && a.tileOffsets == b.tileOffsets && a.elevations == b.elevations &&
           a.paletteOffsets == b.paletteOffsets && a.normalTheta == b.normalTheta && a.normalPhi == b.normalPhi;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::WriteSeedsIfAsked(WriteSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const size_t oSize = std::min<size_t>(LoadLE32(data), size - 4);
    const std::span<const uint8_t> o(data + 4, oSize);
    const std::span<const uint8_t> l(data + 4 + oSize, size - 4 - oSize);

    const std::string& folder = fuzz::ScratchFolder("theater_level");
    TheaterLClass level;
    level.lod = 0;
    level.oFilePath = folder + "/Theater.O0";
    level.lFilePath = folder + "/Theater.L0";
    KESTREL_FUZZ_CHECK(fuzz::WriteFile(level.oFilePath, o) && fuzz::WriteFile(level.lFilePath, l));
    std::string damage;
    const int code = level.Load(damage);

    // Whether the pair is sound, worked out here on its own.
    size_t blocks = 0;
    while ((blocks + 1) * (blocks + 1) * 4 <= o.size()) ++blocks;
    bool sound = blocks > 0 && blocks * blocks * 4 == o.size();
    for (size_t k = 0; sound && k < blocks * blocks; ++k) {
        const int64_t offset = static_cast<int32_t>(LoadLE32(o.data() + 4 * k));
        sound = offset >= 0 && offset % kBlockBytes == 0 && offset + kBlockBytes <= static_cast<int64_t>(l.size());
    }
    KESTREL_FUZZ_CHECK(code == 0 || code == kLoadDamaged);
    KESTREL_FUZZ_CHECK((code == 0) == sound);
    if (code != 0) {
        KESTREL_FUZZ_CHECK(!damage.empty() && level.tileOffsets.empty() && level.elevations.empty() &&
                           level.paletteOffsets.empty() && level.normalTheta.empty() && level.normalPhi.empty());
        return 0;
    }

    // Every post is the record of its block in Theater.L.
    KESTREL_FUZZ_CHECK(damage.empty() && level.mapWidth == static_cast<int32_t>(blocks) * kBlockSide);
    KESTREL_FUZZ_CHECK(level.tileOffsets.size() == level.PostCount() && level.elevations.size() == level.PostCount() &&
                       level.paletteOffsets.size() == level.PostCount() &&
                       level.normalTheta.size() == level.PostCount() && level.normalPhi.size() == level.PostCount());
    for (size_t k = 0; k < blocks * blocks; ++k) {
        const uint8_t* block = l.data() + LoadLE32(o.data() + 4 * k);
        const int blockRow = static_cast<int>(k / blocks);
        const int blockColumn = static_cast<int>(k % blocks);
        for (int r = 0; r < kBlockSide; ++r) {
            for (int c = 0; c < kBlockSide; ++c) {
                const TerrainPost expected = DecodePost(block + (r * kBlockSide + c) * kPostBytes);
                KESTREL_FUZZ_CHECK(level.PostAt(blockRow * kBlockSide + r, blockColumn * kBlockSide + c) == expected);
            }
        }
    }

    // Saved and loaded again, nothing changes.
    TheaterLClass saved;
    saved.lod = 0;
    saved.oFilePath = folder + "/out/Theater.O0";
    saved.lFilePath = folder + "/out/Theater.L0";
    std::filesystem::create_directories(folder + "/out");
    level.oFilePath = saved.oFilePath;
    level.lFilePath = saved.lFilePath;
    KESTREL_FUZZ_CHECK(level.Save(fuzz::Unflushed()) == 0);
    std::string reloadDamage;
    KESTREL_FUZZ_CHECK(saved.Load(reloadDamage) == 0);
    KESTREL_FUZZ_CHECK(Equal(level, saved));
    return 0;
}
