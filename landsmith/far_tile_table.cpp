/*
 * Numbers keys by their position in a vector and finds them again through a hash map that stores
 * the same positions.
 */
#include "landsmith/far_tile_table.h"

namespace kestrel::landsmith {

size_t FarTileKeyHash::operator()(const FarTileKey& key) const noexcept {
    uint64_t h = 0x9e3779b97f4a7c15ull;
    for (const int32_t part : {key.t0, key.t1, key.t2, key.t3}) {
        h ^= static_cast<uint32_t>(part);
        h *= 0xbf58476d1ce4e5b9ull;
        h ^= h >> 29;
    }
    return static_cast<size_t>(h);
}

int32_t FarTileTable::Find(const FarTileKey& key) const {
    const auto found = index_.find(key);
    return found == index_.end() ? -1 : found->second;
}

int32_t FarTileTable::Add(const FarTileKey& key) {
    const auto number = static_cast<int32_t>(keys_.size());
    keys_.push_back(key);
    // If the index insert throws, the key is taken off again, so both containers keep matching.
    try {
        index_.emplace(key, number);
    } catch (...) {
        keys_.pop_back();
        throw;
    }
    return number;
}

void FarTileTable::Clear() {
    // Swapping with empty temporaries gives up the storage, which clear() need not do.
    std::vector<FarTileKey>().swap(keys_);
    std::unordered_map<FarTileKey, int32_t, FarTileKeyHash>().swap(index_);
}

}  // namespace kestrel::landsmith
