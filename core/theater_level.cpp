#include "core/theater_level.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

#include "core/byte_order.h"
#include "core/console.h"
#include "core/file_system.h"

namespace kestrel {
namespace {

// A block row whose blocks all lie within this many blocks of file is read
// with one call; scattered rows fall back to one read per block.
constexpr int64_t kSpanBlocksPerRowBlock = 4;

template <class Array>
int TryResize(Array& array, size_t count, int failureCode) {
    try {
        array.resize(count);
    } catch (const std::bad_alloc&) {
        return failureCode;
    } catch (const std::length_error&) {
        return failureCode;
    }
    return 0;
}

bool ReadAt(int fd, uint8_t* data, size_t size, int64_t offset) {
    size_t done = 0;
    while (done < size) {
        const ssize_t got = ::pread(fd, data + done, size - done, static_cast<off_t>(offset + static_cast<int64_t>(done)));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        done += static_cast<size_t>(got);
    }
    return true;
}

// Writes one 9-byte post record: the first eight bytes as one little-endian
// word, then phi.
inline void StorePostRecord(uint8_t* record, int32_t tile, int16_t elevation, uint8_t palette, uint8_t theta,
                            uint8_t phi) {
    const uint64_t word = static_cast<uint64_t>(static_cast<uint32_t>(tile)) |
                          (static_cast<uint64_t>(static_cast<uint16_t>(elevation)) << 32) |
                          (static_cast<uint64_t>(palette) << 48) | (static_cast<uint64_t>(theta) << 56);
    StoreLE64(record, word);
    record[8] = phi;
}

void PrintLevelProgress(int blockRowsDone, int32_t mapWidth) {
    const int percent = LevelProgressPercent(blockRowsDone, mapWidth);
    if (percent >= 0) PrintColored(kAttrProgress, "%3d%%\r", percent);
}

// An open file descriptor that closes itself.
class FileHandle {
public:
    explicit FileHandle(const std::string& path) : fd_(::open(ResolvePath(path).c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~FileHandle() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    int get() const { return fd_; }
    int64_t Size() const {
        struct stat info {};
        return fd_ >= 0 && ::fstat(fd_, &info) == 0 ? static_cast<int64_t>(info.st_size) : -1;
    }

private:
    int fd_;
};

}  // namespace

void EncodePost(const TerrainPost& post, uint8_t* record) {
    StoreLE32(record, static_cast<uint32_t>(post.tileOffset));
    StoreLE16(record + 4, static_cast<uint16_t>(post.elevation));
    record[6] = post.paletteOffset;
    record[7] = post.normalTheta;
    record[8] = post.normalPhi;
}

TerrainPost DecodePost(const uint8_t* record) {
    TerrainPost post;
    post.tileOffset = static_cast<int32_t>(LoadLE32(record));
    post.elevation = static_cast<int16_t>(LoadLE16(record + 4));
    post.paletteOffset = record[6];
    post.normalTheta = record[7];
    post.normalPhi = record[8];
    return post;
}

int LevelProgressPercent(int blockRowsDone, int32_t mapWidth) {
    if (blockRowsDone % 16 != 0 || mapWidth <= 0) return -1;
    return static_cast<int>(std::ceil(static_cast<float>(blockRowsDone * 1600) / static_cast<float>(mapWidth)));
}

TerrainPost TheaterLClass::PostAt(int row, int column) const {
    const size_t i = PostIndex(row, column);
    return {tileOffsets[i], elevations[i], paletteOffsets[i], normalTheta[i], normalPhi[i]};
}

void TheaterLClass::SetPost(int row, int column, const TerrainPost& post) {
    const size_t i = PostIndex(row, column);
    tileOffsets[i] = post.tileOffset;
    elevations[i] = post.elevation;
    paletteOffsets[i] = post.paletteOffset;
    normalTheta[i] = post.normalTheta;
    normalPhi[i] = post.normalPhi;
}

void TheaterLClass::FreePostArrays() {
    LevelArray<int32_t>().swap(tileOffsets);
    LevelArray<int16_t>().swap(elevations);
    LevelArray<uint8_t>().swap(paletteOffsets);
    LevelArray<uint8_t>().swap(normalTheta);
    LevelArray<uint8_t>().swap(normalPhi);
}

int TheaterLClass::AllocatePostArrays(size_t count) {
    if (int code = TryResize(tileOffsets, count, kLoadNoMemoryTileOffsets)) return code;
    if (int code = TryResize(elevations, count, kLoadNoMemoryElevations)) return code;
    if (int code = TryResize(paletteOffsets, count, kLoadNoMemoryPaletteOffsets)) return code;
    if (int code = TryResize(normalTheta, count, kLoadNoMemoryNormalTheta)) return code;
    if (int code = TryResize(normalPhi, count, kLoadNoMemoryNormalPhi)) return code;
    return 0;
}

void TheaterLClass::StoreBlockRow(int blockRow, std::span<const uint8_t* const> blocks) {
    int32_t* const tiles = tileOffsets.data();
    int16_t* const heights = elevations.data();
    uint8_t* const palette = paletteOffsets.data();
    uint8_t* const theta = normalTheta.data();
    uint8_t* const phi = normalPhi.data();
    for (int r = 0; r < kBlockSide; ++r) {
        size_t post = PostIndex(blockRow * kBlockSide + r, 0);
        for (const uint8_t* block : blocks) {
            const uint8_t* record = block + r * kBlockSide * kPostBytes;
            for (int c = 0; c < kBlockSide; ++c, ++post, record += kPostBytes) {
                // The first eight bytes of a record as one little-endian
                // word: tile offset, elevation, palette offset, theta.
                const uint64_t word = LoadLE64(record);
                tiles[post] = static_cast<int32_t>(static_cast<uint32_t>(word));
                heights[post] = static_cast<int16_t>(static_cast<uint16_t>(word >> 32));
                palette[post] = static_cast<uint8_t>(word >> 48);
                theta[post] = static_cast<uint8_t>(word >> 56);
                phi[post] = record[8];
            }
        }
    }
}

void TheaterLClass::BuildBlock(int blockRow, int blockColumn, uint8_t* block) const {
    // Local pointers: the output bytes could alias the vectors' own fields,
    // which would make the compiler reload them for every post.
    const int32_t* const tiles = tileOffsets.data();
    const int16_t* const heights = elevations.data();
    const uint8_t* const palette = paletteOffsets.data();
    const uint8_t* const theta = normalTheta.data();
    const uint8_t* const phi = normalPhi.data();
    for (int r = 0; r < kBlockSide; ++r) {
        const size_t first = PostIndex(blockRow * kBlockSide + r, blockColumn * kBlockSide);
        uint8_t* record = block + r * kBlockSide * kPostBytes;
        for (int c = 0; c < kBlockSide; ++c, record += kPostBytes) {
            StorePostRecord(record, tiles[first + c], heights[first + c], palette[first + c], theta[first + c],
                            phi[first + c]);
        }
    }
}

int TheaterLClass::Load() {
    FreePostArrays();

    const int64_t oSize = GetFileSize(oFilePath);
    const int64_t entries = oSize / 4;  // -1 / 4 == 0: a missing file gives an empty level
    const double width = 16.0 * std::sqrt(static_cast<double>(entries));
    mapWidth = width >= 2147483647.0 ? 2147483647 : static_cast<int32_t>(width);
    const int blocksPerSide = mapWidth / kBlockSide;
    const size_t blockCount = static_cast<size_t>(blocksPerSide) * static_cast<size_t>(blocksPerSide);

    std::vector<uint8_t> offsetTable;
    try {
        offsetTable.resize(blockCount * 4);
    } catch (const std::bad_alloc&) {
        return kLoadNoMemoryOffsetTable;
    } catch (const std::length_error&) {
        return kLoadNoMemoryOffsetTable;
    }
    if (int code = AllocatePostArrays(PostCount())) return code;

    if (blockCount > 0 && !ReadFileRange(oFilePath, 0, offsetTable)) {
        // Shorter than it was a moment ago: the unread entries name no block.
        std::fill(offsetTable.begin(), offsetTable.end(), 0xff);
    }

    FileHandle lFile(lFilePath);
    const int64_t lSize = lFile.Size();
    const auto blockIsInside = [lSize](int64_t offset) {
        return offset >= 0 && lSize >= kBlockBytes && offset <= lSize - kBlockBytes;
    };

    // Each block row is gathered into memory first (one read when its blocks
    // lie close together, one read per distinct block otherwise), then
    // decoded post row by post row so that the level arrays fill in order.
    static const TerrainBlock zeroBlock{};
    std::vector<uint8_t> rowBuffer;
    std::vector<const uint8_t*> sources(static_cast<size_t>(blocksPerSide));
    const int64_t maxSpan = kSpanBlocksPerRowBlock * blocksPerSide * static_cast<int64_t>(kBlockBytes);
    for (int i = 0; i < blocksPerSide; ++i) {
        const uint8_t* rowEntries = offsetTable.data() + static_cast<size_t>(i) * blocksPerSide * 4;
        const auto entry = [rowEntries](int j) { return static_cast<int64_t>(static_cast<int32_t>(LoadLE32(rowEntries + 4 * j))); };
        int64_t first = INT64_MAX;
        int64_t last = -1;
        for (int j = 0; j < blocksPerSide; ++j) {
            const int64_t offset = entry(j);
            if (!blockIsInside(offset)) continue;
            first = std::min(first, offset);
            last = std::max(last, offset);
        }
        if (last >= 0 && last + kBlockBytes - first <= maxSpan) {
            const size_t span = static_cast<size_t>(last + kBlockBytes - first);
            if (rowBuffer.size() < span) rowBuffer.resize(span);
            const bool read = ReadAt(lFile.get(), rowBuffer.data(), span, first);
            for (int j = 0; j < blocksPerSide; ++j) {
                const int64_t offset = entry(j);
                sources[j] = read && blockIsInside(offset) ? rowBuffer.data() + (offset - first) : zeroBlock.bytes;
            }
        } else {
            const size_t span = static_cast<size_t>(blocksPerSide) * kBlockBytes;
            if (rowBuffer.size() < span) rowBuffer.resize(span);
            int64_t previousOffset = -1;
            for (int j = 0; j < blocksPerSide; ++j) {
                const int64_t offset = entry(j);
                uint8_t* slot = rowBuffer.data() + static_cast<size_t>(j) * kBlockBytes;
                if (!blockIsInside(offset)) {
                    sources[j] = zeroBlock.bytes;
                } else if (offset == previousOffset) {
                    sources[j] = sources[j - 1];
                } else {
                    sources[j] = ReadAt(lFile.get(), slot, kBlockBytes, offset) ? slot : zeroBlock.bytes;
                }
                previousOffset = offset;
            }
        }
        StoreBlockRow(i, sources);
        PrintLevelProgress(i + 1, mapWidth);
    }
    PrintColored(kAttrDone, "Done\n");
    return 0;
}

int TheaterLClass::Save() {
    const int blocksPerSide = mapWidth / kBlockSide;
    ReplacingFileWriter lFile;
    ReplacingFileWriter oFile;
    bool ok = lFile.Open(lFilePath) && oFile.Open(oFilePath);

    TerrainBlock buffers[2];
    uint8_t* building = buffers[0].bytes;
    uint8_t* lastWritten = buffers[1].bytes;
    int64_t lastOffset = -1;
    int64_t nextOffset = 0;
    for (int i = 0; ok && i < blocksPerSide; ++i) {
        for (int j = 0; ok && j < blocksPerSide; ++j) {
            BuildBlock(i, j, building);
            uint8_t entry[4];
            if (lastOffset != -1 && std::memcmp(building, lastWritten, kBlockBytes) == 0) {
                StoreLE32(entry, static_cast<uint32_t>(lastOffset));
            } else {
                ok = lFile.Write({building, static_cast<size_t>(kBlockBytes)});
                StoreLE32(entry, static_cast<uint32_t>(nextOffset));
                lastOffset = nextOffset;
                nextOffset += kBlockBytes;
                std::swap(building, lastWritten);
            }
            ok = ok && oFile.Write(entry);
        }
        PrintLevelProgress(i + 1, mapWidth);
    }
    // Both files are complete before either replaces its target, so only
    // the two renames separate the old pair from the new one.
    ok = ok && lFile.Commit() && oFile.Commit();
    if (!ok) return kSaveFailed;
    PrintColored(kAttrDone, "Done\n");
    modified = false;
    return 0;
}

int TheaterLClass::Allocate(int32_t width) {
    FreePostArrays();
    mapWidth = width < 0 ? 0 : width;
    if (AllocatePostArrays(PostCount()) != 0) {
        FreePostArrays();
        mapWidth = 0;
        return kAllocateNoMemory;
    }
    return 0;
}

}  // namespace kestrel
