/*
 * Hashes content with XXH3, either piece by piece through a state hidden from the header or in one
 * call for seeded text. HashFile feeds the piecewise form, so its result equals a single Update
 * with the whole content.
 */
#include "core/content_hash.h"

#include <algorithm>
#include <new>
#include <vector>

#include "os/read_only_file.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace kestrel {

struct ContentHash::State {
    XXH3_state_t xxh;
};

ContentHash::ContentHash() : state_(std::make_unique<State>()) { Reset(); }

// Defined here, where State is complete: unique_ptr cannot delete an incomplete type.
ContentHash::~ContentHash() = default;

void ContentHash::Reset() {
    XXH3_64bits_reset(&state_->xxh);
    size_ = 0;
}

void ContentHash::Update(std::span<const uint8_t> bytes) {
    XXH3_64bits_update(&state_->xxh, bytes.data(), bytes.size());
    size_ += bytes.size();
}

uint64_t ContentHash::Digest() const { return XXH3_64bits_digest(&state_->xxh); }

uint64_t HashText(std::string_view text, uint64_t seed) {
    return XXH3_64bits_withSeed(text.data(), text.size(), seed);
}

// size and hash are set only on success; error is set either way, to 0 on success.
bool HashFile(const std::string& path, uint64_t& size, uint64_t& hash, int& error) {
    ReadOnlyFile file(path);
    if (!file.IsOpen()) {
        error = file.Error();
        return false;
    }
    constexpr size_t kPieceBytes = size_t{4} << 20;
    std::vector<uint8_t> piece;
    try {
        piece.resize(kPieceBytes);
    } catch (const std::bad_alloc&) {
        error = kFileNoMemory;
        return false;
    }
    ContentHash content;
    const uint64_t total = static_cast<uint64_t>(file.Size());
    // A 10 MiB file is read as 4, 4 and 2 MiB; an empty one skips the loop and gets the hash of no
    // bytes.
    for (uint64_t offset = 0; offset < total;) {
        const size_t count = static_cast<size_t>(std::min<uint64_t>(kPieceBytes, total - offset));
        if (!file.ReadAt(offset, std::span(piece).first(count))) {
            error = file.Error();
            return false;
        }
        content.Update(std::span(piece).first(count));
        offset += count;
    }
    size = total;
    hash = content.Digest();
    error = 0;
    return true;
}

}  // namespace kestrel
