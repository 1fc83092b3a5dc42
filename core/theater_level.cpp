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

void TheaterLClass::StoreBlock(int blockRow, int blockColumn, const uint8_t* block) {
    for (int r = 0; r < kBlockSide; ++r) {
        const size_t first = PostIndex(blockRow * kBlockSide + r, blockColumn * kBlockSide);
        int32_t* tiles = tileOffsets.data() + first;
        int16_t* heights = elevations.data() + first;
        uint8_t* palette = paletteOffsets.data() + first;
        uint8_t* theta = normalTheta.data() + first;
        uint8_t* phi = normalPhi.data() + first;
        const uint8_t* record = block + r * kBlockSide * kPostBytes;
        for (int c = 0; c < kBlockSide; ++c, record += kPostBytes) {
            tiles[c] = static_cast<int32_t>(LoadLE32(record));
            heights[c] = static_cast<int16_t>(LoadLE16(record + 4));
            palette[c] = record[6];
            theta[c] = record[7];
            phi[c] = record[8];
        }
    }
}

void TheaterLClass::ClearBlock(int blockRow, int blockColumn) {
    static const TerrainBlock zero{};
    StoreBlock(blockRow, blockColumn, zero.bytes);
}

void TheaterLClass::BuildBlock(int blockRow, int blockColumn, uint8_t* block) const {
    for (int r = 0; r < kBlockSide; ++r) {
        const size_t first = PostIndex(blockRow * kBlockSide + r, blockColumn * kBlockSide);
        uint8_t* record = block + r * kBlockSide * kPostBytes;
        for (int c = 0; c < kBlockSide; ++c, record += kPostBytes) {
            StoreLE32(record, static_cast<uint32_t>(tileOffsets[first + c]));
            StoreLE16(record + 4, static_cast<uint16_t>(elevations[first + c]));
            record[6] = paletteOffsets[first + c];
            record[7] = normalTheta[first + c];
            record[8] = normalPhi[first + c];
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

    std::vector<uint8_t> rowBuffer;
    const int64_t maxSpan = kSpanBlocksPerRowBlock * blocksPerSide * static_cast<int64_t>(kBlockBytes);
    for (int i = 0; i < blocksPerSide; ++i) {
        const uint8_t* rowEntries = offsetTable.data() + static_cast<size_t>(i) * blocksPerSide * 4;
        int64_t first = INT64_MAX;
        int64_t last = -1;
        for (int j = 0; j < blocksPerSide; ++j) {
            const int64_t offset = static_cast<int32_t>(LoadLE32(rowEntries + 4 * j));
            if (!blockIsInside(offset)) continue;
            first = std::min(first, offset);
            last = std::max(last, offset);
        }
        const bool oneRead = last >= 0 && last + kBlockBytes - first <= maxSpan;
        if (oneRead) {
            const size_t span = static_cast<size_t>(last + kBlockBytes - first);
            if (rowBuffer.size() < span) rowBuffer.resize(span);
            if (!ReadAt(lFile.get(), rowBuffer.data(), span, first)) {
                for (int j = 0; j < blocksPerSide; ++j) ClearBlock(i, j);
                continue;
            }
        } else if (rowBuffer.size() < static_cast<size_t>(kBlockBytes)) {
            rowBuffer.resize(kBlockBytes);
        }
        int64_t bufferedOffset = -1;
        for (int j = 0; j < blocksPerSide; ++j) {
            const int64_t offset = static_cast<int32_t>(LoadLE32(rowEntries + 4 * j));
            if (!blockIsInside(offset)) {
                ClearBlock(i, j);
            } else if (oneRead) {
                StoreBlock(i, j, rowBuffer.data() + (offset - first));
            } else if (offset == bufferedOffset || ReadAt(lFile.get(), rowBuffer.data(), kBlockBytes, offset)) {
                bufferedOffset = offset;
                StoreBlock(i, j, rowBuffer.data());
            } else {
                bufferedOffset = -1;
                ClearBlock(i, j);
            }
        }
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
