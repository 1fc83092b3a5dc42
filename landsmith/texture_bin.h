// The simulator's texture.bin: texture sets and the file names of their
// tiles.
//
// Accepts: two 32-bit counts, then per set a 32-bit tile count and a type
// byte, then per tile a 20-byte name, an area count, a path count, the
// 16-byte area records and the 24-byte path records; all little-endian,
// packed.  Bytes after the last set are ignored.
// Refuses: anything but a regular file, a file larger than
// kMaxTextureBinBytes, a file that ends inside a record, negative set, tile, area or
// path counts, counts larger than the rest of the file could hold, and names
// without a zero byte within their 20 bytes or shorter than four characters.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kestrel::landsmith {

inline constexpr size_t kTextureNameSize = 20;
inline constexpr size_t kTextureAreaSize = 16;
inline constexpr size_t kTexturePathSize = 24;
// The largest texture.bin read, far above any theater's: the records of a
// larger file would take several times its size in memory.
inline constexpr int64_t kMaxTextureBinBytes = int64_t{64} << 20;
// Every set owns this many consecutive tile numbers.
inline constexpr int32_t kTilesPerSet = 16;

// Load results.
inline constexpr int kTextureBinOk = 0;
inline constexpr int kTextureBinNotOpened = 1;
inline constexpr int kTextureBinMalformed = 2;
inline constexpr int kTextureBinNoMemory = 3;

struct TextureTile {
    std::array<char, kTextureNameSize> name{};
    int32_t areaCount = 0;
    int32_t pathCount = 0;
    std::vector<uint8_t> areas;  // areaCount records, kept as read
    std::vector<uint8_t> paths;  // pathCount records, kept as read
};

struct TextureSet {
    int32_t tileCount = 0;
    uint8_t type = 0;
    std::vector<TextureTile> tiles;
};

class TextureBinClass {
public:
    TextureBinClass() = default;
    virtual ~TextureBinClass() = default;

    // Reads the file; kTextureBinNotOpened when it cannot be opened or is
    // not a regular file (nothing is read from a pipe or a device),
    // kTextureBinMalformed (with Problem() saying why) when it is refused,
    // also when it is larger than kMaxTextureBinBytes.
    int Load(const std::string& path);
    // The same from bytes in memory.
    int Parse(std::span<const uint8_t> bytes);

    // The tile's name without its four-character extension, or none when
    // the number names no tile.
    std::optional<std::string> GetTileBaseName(int32_t tileNumber) const;

    // The number of tile numbers the sets own: 16 per set.
    int64_t TileNumberCount() const { return static_cast<int64_t>(setCount) * kTilesPerSet; }
    const std::string& Problem() const { return problem_; }

    int32_t setCount = 0;
    int32_t secondCount = 0;
    std::vector<TextureSet> sets;

private:
    std::string problem_;
};

}  // namespace kestrel::landsmith
