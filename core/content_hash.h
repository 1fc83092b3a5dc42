// Checksums of file contents and journal lines: XXH3 with 64 bits, fast
// enough (many GB/s) to run over every byte a run writes.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace kestrel {

// A hash built up from the pieces of a file as they are written.
class ContentHash {
public:
    ContentHash();
    ~ContentHash();
    ContentHash(const ContentHash&) = delete;
    ContentHash& operator=(const ContentHash&) = delete;

    void Reset();
    void Update(std::span<const uint8_t> bytes);
    uint64_t Digest() const;
    // The bytes seen since the last Reset.
    uint64_t Size() const { return size_; }

private:
    struct State;
    std::unique_ptr<State> state_;
    uint64_t size_ = 0;
};

// The hash of text, seeded.
uint64_t HashText(std::string_view text, uint64_t seed);

// Reads the regular file at path and hashes its content.  False when it
// cannot be opened or read (error: the reason, as ReadOnlyFile gives it).
bool HashFile(const std::string& path, uint64_t& size, uint64_t& hash, int& error);

}  // namespace kestrel
