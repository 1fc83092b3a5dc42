#include "landport/tile_choice.h"

#include <cassert>

#include "formats/integer_mix.h"

namespace kestrel::landport {
namespace {

constexpr int32_t kBlockShift = 3;  // blocks of 8 x 8 posts

uint32_t Hash(uint32_t seed, uint32_t a, uint32_t b) {
    return MixBits(seed ^ MixBits(a * 0x9E3779B1U ^ MixBits(b + 0x632BE5ABU)));
}

// FNV-1a of the code's bytes: a class's pattern follows its code, not its
// row in the table.
uint32_t SeedOf(std::string_view code) {
    uint32_t h = 2166136261U;
    for (const char c : code) {
        h ^= static_cast<uint8_t>(c);
        h *= 16777619U;
    }
    return MixBits(h);
}

// Sums of hashed steps mod count along one axis, a zero step never twice
// running.
std::vector<uint32_t> StepSums(uint32_t seed, uint32_t axis, uint32_t count, int32_t length) {
    std::vector<uint32_t> sums(static_cast<size_t>(length > 0 ? length : 0));
    uint32_t sum = Hash(seed, axis, 0xFFFFFFFFU) % count;
    bool lastWasZero = false;
    for (size_t i = 0; i < sums.size(); ++i) {
        if (i > 0) {
            uint32_t step = Hash(seed, axis, static_cast<uint32_t>(i)) % count;
            if (step == 0 && lastWasZero) step = 1 + Hash(seed, axis + 2, static_cast<uint32_t>(i)) % (count - 1);
            lastWasZero = step == 0;
            sum = (sum + step) % count;
        }
        sums[i] = sum;
    }
    return sums;
}

}  // namespace

TileChoice::TileChoice(std::string_view classCode, int32_t tileCount, int32_t width, int32_t height)
    : seed_(SeedOf(classCode)), count_(tileCount > 1 ? static_cast<uint32_t>(tileCount) : 1) {
    if (count_ > 1) {
        columnSums_ = StepSums(seed_, 0, count_, width);
        rowSums_ = StepSums(seed_, 1, count_, height);
    }
}

int32_t TileChoice::IndexAt(int32_t x, int32_t y) const {
    if (count_ == 1) return 0;
    assert(x >= 0 && static_cast<size_t>(x) < columnSums_.size() && y >= 0 && static_cast<size_t>(y) < rowSums_.size());
    const uint32_t block =
        Hash(seed_ ^ 0xB10CU, static_cast<uint32_t>(x >> kBlockShift), static_cast<uint32_t>(y >> kBlockShift));
    return static_cast<int32_t>(
        (columnSums_[static_cast<size_t>(x)] + rowSums_[static_cast<size_t>(y)] + block % count_) % count_);
}

std::vector<int32_t> ChooseTiles(std::span<const int32_t> classOfPost, int32_t width, int32_t height,
                                 const ClassTable& table, std::span<const int32_t> currentTiles) {
    assert(classOfPost.size() == static_cast<size_t>(width) * static_cast<size_t>(height));
    assert(currentTiles.size() == classOfPost.size());
    std::vector<TileChoice> choices;
    choices.reserve(table.classes.size());
    for (const LandClass& landClass : table.classes) {
        choices.emplace_back(landClass.code, static_cast<int32_t>(landClass.tiles.size()), width, height);
    }
    std::vector<int32_t> tiles(currentTiles.begin(), currentTiles.end());
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const size_t i = static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
            const int32_t c = classOfPost[i];
            if (c == kKeepTile) continue;
            assert(c >= 0 && static_cast<size_t>(c) < table.classes.size());
            const std::vector<int32_t>& classTiles = table.classes[static_cast<size_t>(c)].tiles;
            tiles[i] = classTiles[static_cast<size_t>(choices[static_cast<size_t>(c)].IndexAt(x, y))];
        }
    }
    return tiles;
}

}  // namespace kestrel::landport
