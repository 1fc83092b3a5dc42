// The distinct far tiles of one level: every key gets a level-local number in
// the order of its first appearance, and equal keys share that number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <unordered_map>
#include <vector>

namespace kestrel::landsmith {

// The four source numbers a far tile is made from: t0 the source post
// (2c, 2r), t1 (2c + 1, 2r), t2 (2c, 2r + 1), t3 (2c + 1, 2r + 1).
struct FarTileKey {
    int32_t t0 = 0;
    int32_t t1 = 0;
    int32_t t2 = 0;
    int32_t t3 = 0;

    bool operator==(const FarTileKey&) const = default;
};

struct FarTileKeyHash {
    size_t operator()(const FarTileKey& key) const noexcept;
};

// An ordered list of distinct keys with a hash index, so that a lookup costs
// the same whether the level has ten far tiles or half a million; the
// numbers are those a search from the first entry would give.
class FarTileTable {
public:
    // The level-local number of key, or -1 when it is not in the table.
    int32_t Find(const FarTileKey& key) const;
    // Appends key (which must not be present) and returns its number.
    // Throws std::bad_alloc when memory runs out.
    int32_t Add(const FarTileKey& key);
    int32_t Size() const { return static_cast<int32_t>(keys_.size()); }
    const FarTileKey& KeyAt(int32_t number) const { return keys_[static_cast<size_t>(number)]; }
    void Clear();

private:
    std::vector<FarTileKey> keys_;
    std::unordered_map<FarTileKey, int32_t, FarTileKeyHash> index_;
};

}  // namespace kestrel::landsmith
