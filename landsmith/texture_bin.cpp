/*
 * Turns the bytes of a texture.bin into sets and tiles, then answers tile numbers with names. Load
 * reads the whole file and passes it to Parse, which moves one cursor strictly forward and tests
 * each count against the bytes left before sizing storage by it. When Parse refuses, no sets
 * remain and problem_ holds the reason, so later lookups find nothing. GetTileBaseName relies on
 * the name checks made during parsing.
 */
#include "landsmith/texture_bin.h"

#include <cstring>
#include <new>

#include "formats/byte_order.h"
#include "os/read_only_file.h"

namespace kestrel::landsmith {
namespace {

// The smallest possible records, used to refuse counts the rest of the file
// cannot hold before anything is allocated for them.
constexpr size_t kMinSetSize = 5;
// A tile without records still takes 20 name bytes and two 4-byte counts, 28 in all; a set without
// tiles takes a 4-byte count and the type byte, 5 in all.
constexpr size_t kMinTileSize = kTextureNameSize + 8;

// Reads borrowed bytes, which must outlive it. A read takes all it asks for or returns false
// without moving, so position_ never passes the end and Left() cannot wrap.
class Cursor {
public:
    explicit Cursor(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    size_t Left() const { return bytes_.size() - position_; }
    bool ReadInt32(int32_t& value) {
        if (Left() < 4) return false;
        value = static_cast<int32_t>(LoadLE32(bytes_.data() + position_));
        position_ += 4;
        return true;
    }
    bool ReadByte(uint8_t& value) {
        if (Left() < 1) return false;
        value = bytes_[position_++];
        return true;
    }
    bool Read(std::span<uint8_t> out) {
        if (Left() < out.size()) return false;
        // An empty record list has no storage: memcpy must not see its null.
        if (out.empty()) return true;
        std::memcpy(out.data(), bytes_.data() + position_, out.size());
        position_ += out.size();
        return true;
    }

private:
    std::span<const uint8_t> bytes_;
    size_t position_ = 0;
};

// Reads a count of records of recordSize bytes each; false when negative or
// larger than the rest of the file.
bool CountFits(int32_t count, size_t recordSize, const Cursor& cursor) {
    // Dividing the rest avoids a product that could overflow. With 100 bytes left and 28-byte
    // records, a count of 3 fits and 4 does not.
    return count >= 0 && static_cast<size_t>(count) <= cursor.Left() / recordSize;
}

}  // namespace

int TextureBinClass::Load(const std::string& path) {
    problem_.clear();
    std::vector<uint8_t> bytes;
    int error = 0;
    // Sets from an earlier load stay in place when reading fails, since only Parse clears them.
    if (!ReadWholeFile(path, bytes, kMaxTextureBinBytes, &error)) {
        if (error == kFileTooLarge) {
            problem_ = "it is larger than " + std::to_string(kMaxTextureBinBytes) + " bytes";
            return kTextureBinMalformed;
        }
        if (error == kFileNoMemory) {
            problem_ = "out of memory";
            return kTextureBinNoMemory;
        }
        // Missing, unreadable, or not a regular file (a folder, a pipe, a
        // device): nothing was read.
        problem_ = FileErrorText(error);
        return kTextureBinNotOpened;
    }
    return Parse(bytes);
}

int TextureBinClass::Parse(std::span<const uint8_t> bytes) {
    setCount = 0;
    secondCount = 0;
    sets.clear();
    problem_.clear();
    // Returns the result code so that each check can leave in one statement. secondCount keeps
    // whatever was read.
    const auto refuse = [this](std::string problem) {
        problem_ = std::move(problem);
        sets.clear();
        setCount = 0;
        return kTextureBinMalformed;
    };

    Cursor cursor(bytes);
    int32_t count = 0;
    if (!cursor.ReadInt32(count) || !cursor.ReadInt32(secondCount)) return refuse("it ends before its set count");
    if (!CountFits(count, kMinSetSize, cursor)) {
        return refuse("its set count " + std::to_string(count) + " is negative or larger than the file can hold");
    }
    try {
        sets.resize(static_cast<size_t>(count));
        for (int32_t s = 0; s < count; ++s) {
            TextureSet& set = sets[static_cast<size_t>(s)];
            const std::string where = "set " + std::to_string(s);
            if (!cursor.ReadInt32(set.tileCount) || !cursor.ReadByte(set.type)) return refuse("it ends in " + where);
            // The set count was only tested against minimum sizes, so each nested count is tested
            // again against what is left at this point.
            if (!CountFits(set.tileCount, kMinTileSize, cursor)) {
                return refuse(where + " has a tile count of " + std::to_string(set.tileCount) +
                              ", negative or larger than the file can hold");
            }
            set.tiles.resize(static_cast<size_t>(set.tileCount));
            for (int32_t t = 0; t < set.tileCount; ++t) {
                TextureTile& tile = set.tiles[static_cast<size_t>(t)];
                const std::string tileWhere = where + " tile " + std::to_string(t);
                // The reads are joined by ||, which runs them left to right, the order of the
                // fields in the file, and stops at the first that fails.
                if (!cursor.Read(std::span<uint8_t>(reinterpret_cast<uint8_t*>(tile.name.data()), kTextureNameSize)) ||
                    !cursor.ReadInt32(tile.areaCount) || !cursor.ReadInt32(tile.pathCount)) {
                    return refuse("it ends in " + tileWhere);
                }
                // strnlen stops at 20, so a length of 20 means there is no zero byte. The minimum
                // of four is what lets GetTileBaseName subtract 4 without wrapping.
                const size_t nameLength = strnlen(tile.name.data(), kTextureNameSize);
                if (nameLength == kTextureNameSize) return refuse("the name of " + tileWhere + " has no end");
                if (nameLength < 4) return refuse("the name of " + tileWhere + " is shorter than four characters");
                if (!CountFits(tile.areaCount, kTextureAreaSize, cursor)) {
                    return refuse(tileWhere + " has an area count of " + std::to_string(tile.areaCount) +
                                  ", negative or larger than the file can hold");
                }
                tile.areas.resize(static_cast<size_t>(tile.areaCount) * kTextureAreaSize);
                // The result needs no test, because CountFits has just shown that the bytes are
                // there. The areas must be consumed before the path count is checked, or Left()
                // would still include them.
                cursor.Read(tile.areas);
                if (!CountFits(tile.pathCount, kTexturePathSize, cursor)) {
                    return refuse(tileWhere + " has a path count of " + std::to_string(tile.pathCount) +
                                  ", negative or larger than the file can hold");
                }
                tile.paths.resize(static_cast<size_t>(tile.pathCount) * kTexturePathSize);
                cursor.Read(tile.paths);
            }
        }
    } catch (const std::bad_alloc&) {
        // setCount is still 0 here and so agrees with the emptied list.
        sets.clear();
        problem_ = "out of memory";
        return kTextureBinNoMemory;
    }
    // Set last, so a partly read file never offers tiles to lookups.
    setCount = count;
    return kTextureBinOk;
}

std::optional<std::string> TextureBinClass::GetTileBaseName(int32_t tileNumber) const {
    if (tileNumber < 0) return std::nullopt;
    // Exact integer division: the same as single precision for every number
    // below 2^24, and still right above it.
    const int32_t s = tileNumber / kTilesPerSet;
    // Tile 37 gives s = 2 and k = 37 - 32 = 5, the sixth tile of the third set.
    const int32_t k = tileNumber - kTilesPerSet * s;
    // s is tested before it is used as an index. A set with fewer than 16 tiles leaves numbers
    // without a name; in a larger set, tiles from index 16 on have no number, because k stops at
    // 15.
    if (s >= setCount || k >= sets[static_cast<size_t>(s)].tileCount) return std::nullopt;
    const TextureTile& tile = sets[static_cast<size_t>(s)].tiles[static_cast<size_t>(k)];
    const size_t length = strnlen(tile.name.data(), kTextureNameSize);
    // The last four characters are dropped whatever they are: "ABCD.dds" becomes "ABCD".
    return std::string(tile.name.data(), length - 4);
}

}  // namespace kestrel::landsmith
