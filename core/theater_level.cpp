#include "core/theater_level.h"

#include <climits>
#include <cmath>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

#include "core/file_system.h"
#include "core/progress.h"
#include "core/report.h"
#include "core/worker_pool.h"
#include "formats/byte_order.h"
#include "os/read_only_file.h"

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

void ReportLevelProgress(const RunContext& run, int blockRowsDone, int32_t mapWidth) {
    const int percent = LevelProgressPercent(blockRowsDone, mapWidth);
    if (percent >= 0) run.Progress(percent);
}

// Entry k of a Theater.O table: the byte of Theater.L where block k starts.
int64_t OffsetEntry(const uint8_t* entries, size_t k) {
    return static_cast<int64_t>(static_cast<int32_t>(LoadLE32(entries + 4 * k)));
}

// Every entry must name a whole stored block of Theater.L: a block read from
// outside the file would become posts of zeros on the next save.  What is
// wrong with the table, or "" when nothing is.
std::string OffsetTableDamage(std::span<const uint8_t> table, int64_t lSize, const std::string& oPath,
                              const std::string& lPath) {
    for (size_t k = 0; k < table.size() / 4; ++k) {
        const int64_t offset = OffsetEntry(table.data(), k);
        if (offset < 0 || offset % kBlockBytes != 0 || offset > lSize - kBlockBytes) {
            return "entry " + std::to_string(k) + " of \"" + oPath + "\" names byte " + std::to_string(offset) +
                   ", which is not the start of a block inside the " + std::to_string(lSize) + " bytes of \"" +
                   lPath + "\"";
        }
    }
    return {};
}

// Gathers one block row of Theater.L into buffer (one read when its blocks
// lie within maxSpan bytes, one read per distinct block otherwise) and
// points sources[j] at block j.  False, with the reason in error, when a
// read fails.
bool GatherBlockRow(const ReadOnlyFile& lFile, const uint8_t* rowEntries, int blocks, int64_t maxSpan,
                    std::vector<uint8_t>& buffer, std::vector<const uint8_t*>& sources, int& error) {
    int64_t first = INT64_MAX;
    int64_t last = -1;
    for (int j = 0; j < blocks; ++j) {
        first = std::min(first, OffsetEntry(rowEntries, j));
        last = std::max(last, OffsetEntry(rowEntries, j));
    }
    if (last + kBlockBytes - first <= maxSpan) {
        const size_t span = static_cast<size_t>(last + kBlockBytes - first);
        if (buffer.size() < span) buffer.resize(span);
        if (!lFile.ReadAt(static_cast<uint64_t>(first), {buffer.data(), span}, error)) return false;
        for (int j = 0; j < blocks; ++j) sources[j] = buffer.data() + (OffsetEntry(rowEntries, j) - first);
        return true;
    }
    const size_t span = static_cast<size_t>(blocks) * kBlockBytes;
    if (buffer.size() < span) buffer.resize(span);
    for (int j = 0; j < blocks; ++j) {
        uint8_t* slot = buffer.data() + static_cast<size_t>(j) * kBlockBytes;
        const int64_t offset = OffsetEntry(rowEntries, j);
        if (j > 0 && offset == OffsetEntry(rowEntries, j - 1)) {
            sources[j] = sources[j - 1];
        } else if (lFile.ReadAt(static_cast<uint64_t>(offset), {slot, static_cast<size_t>(kBlockBytes)}, error)) {
            sources[j] = slot;
        } else {
            return false;
        }
    }
    return true;
}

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

int32_t LevelWidthForOffsetFileSize(int64_t size) {
    if (size <= 0 || size % 4 != 0) return 0;
    const int64_t entries = size / 4;
    auto side = static_cast<int64_t>(std::sqrt(static_cast<double>(entries)));
    while (side * side > entries) --side;
    while ((side + 1) * (side + 1) <= entries) ++side;
    if (side * side != entries || side > INT32_MAX / kBlockSide) return 0;
    return static_cast<int32_t>(side * kBlockSide);
}

int LevelProgressPercent(int blockRowsDone, int32_t mapWidth) {
    if (blockRowsDone % 16 != 0 || mapWidth <= 0) return -1;
    return ProgressPercent(blockRowsDone, mapWidth, 1600);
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

void TheaterLClass::BuildBlockRow(int blockRow, uint8_t* blocks) const {
    // Post row by post row across the whole block row, so that each array
    // is read front to back (block by block, the reads would jump between
    // sixteen rows of five arrays, more streams than the processor follows
    // ahead).  Local pointers: the output bytes could alias the vectors' own
    // fields, which would make the compiler reload them for every post.
    const int32_t* const tiles = tileOffsets.data();
    const int16_t* const heights = elevations.data();
    const uint8_t* const palette = paletteOffsets.data();
    const uint8_t* const theta = normalTheta.data();
    const uint8_t* const phi = normalPhi.data();
    const int blocksPerSide = mapWidth / kBlockSide;
    for (int r = 0; r < kBlockSide; ++r) {
        size_t post = PostIndex(blockRow * kBlockSide + r, 0);
        for (int j = 0; j < blocksPerSide; ++j) {
            uint8_t* record = blocks + static_cast<size_t>(j) * kBlockBytes + r * kBlockSide * kPostBytes;
            for (int c = 0; c < kBlockSide; ++c, ++post, record += kPostBytes) {
                StorePostRecord(record, tiles[post], heights[post], palette[post], theta[post], phi[post]);
            }
        }
    }
}

int TheaterLClass::Load(const RunContext& run) {
    std::string ignored;
    return Load(ignored, run);
}

int TheaterLClass::Load(std::string& damage, const RunContext& run) {
    FreePostArrays();
    mapWidth = 0;
    damage.clear();
    const auto damaged = [&damage](std::string what) {
        damage = std::move(what);
        return kLoadDamaged;
    };
    const auto unreadable = [&damaged](const std::string& path, const ReadOnlyFile& file) {
        return damaged("\"" + path + "\" could not be read: " + FileErrorText(file.Error()));
    };

    // The size of Theater.O fixes the width, so it must hold one entry for
    // each block of a square level; anything else would be saved back at a
    // wrong width.
    const std::string oPath = ResolvePath(oFilePath);
    ReadOnlyFile oFile(oPath);
    if (!oFile.IsOpen()) return unreadable(oPath, oFile);
    const int64_t oSize = oFile.Size();
    const int32_t width = LevelWidthForOffsetFileSize(oSize);
    if (width == 0) {
        return damaged("\"" + oPath + "\" holds " + std::to_string(oSize) +
                       " bytes, which is not one 4-byte entry for each block of a square level");
    }
    const int64_t blocksPerSide = width / kBlockSide;
    const size_t blockCount = static_cast<size_t>(blocksPerSide * blocksPerSide);

    std::vector<uint8_t> offsetTable;
    try {
        offsetTable.resize(blockCount * 4);
    } catch (const std::bad_alloc&) {
        return kLoadNoMemoryOffsetTable;
    } catch (const std::length_error&) {
        return kLoadNoMemoryOffsetTable;
    }
    if (!oFile.ReadAt(0, offsetTable)) return unreadable(oPath, oFile);
    oFile.Close();

    const std::string lPath = ResolvePath(lFilePath);
    ReadOnlyFile lFile(lPath);
    if (!lFile.IsOpen()) return unreadable(lPath, lFile);
    if (std::string what = OffsetTableDamage(offsetTable, lFile.Size(), oPath, lPath); !what.empty()) {
        return damaged(std::move(what));
    }

    mapWidth = width;
    if (int code = AllocatePostArrays(PostCount())) return code;
    const int blocks = static_cast<int>(blocksPerSide);

    // Block rows are read and decoded in bands on the workers (decoding
    // touches the fresh level arrays, which costs more than the reading);
    // each block row writes only its own posts.  Each block row is gathered
    // into memory first (one read when its blocks lie close together, one
    // read per distinct block otherwise), then decoded post row by post row.
    const int64_t maxSpan = kSpanBlocksPerRowBlock * blocks * static_cast<int64_t>(kBlockBytes);
    std::atomic<int> readError{0};
    const auto readBlockRows = [&](int32_t firstRow, int32_t endRow) {
        std::vector<uint8_t> rowBuffer;
        std::vector<const uint8_t*> sources(static_cast<size_t>(blocks));
        int error = 0;
        try {
            for (int i = firstRow; i < endRow && readError.load() == 0; ++i) {
                const uint8_t* rowEntries = offsetTable.data() + static_cast<size_t>(i) * blocks * 4;
                if (!GatherBlockRow(lFile, rowEntries, blocks, maxSpan, rowBuffer, sources, error)) break;
                StoreBlockRow(i, sources);
            }
        } catch (const std::bad_alloc&) {
            error = kFileNoMemory;
        }
        if (error != 0) {
            int none = 0;
            readError.compare_exchange_strong(none, error);
        }
    };
    RunRowBands(run, blocks, readBlockRows, [this, &run, &readError](int32_t i) {
        if (readError.load() == 0) ReportLevelProgress(run, i + 1, mapWidth);
    });
    if (const int error = readError.load(); error != 0) {
        FreePostArrays();
        return damaged("\"" + lPath + "\" could not be read: " + FileErrorText(error));
    }
    run.Report(ReportRole::kDone, "Done\n");
    return 0;
}

int TheaterLClass::Save(const RunContext& run) {
    const int blocksPerSide = mapWidth / kBlockSide;
    // Without workers the windows below are built on this thread.
    WorkerPool thisThread(1);
    WorkerPool& pool = run.workers != nullptr ? *run.workers : thisThread;
    ReplacingFileWriter lFile;
    ReplacingFileWriter oFile;
    // The first of the two files that fails is the one to report, once the
    // save has stopped (after the progress of the row it stopped in).
    std::string failedPath;
    int failedReason = 0;
    const auto fail = [&failedPath, &failedReason](const std::string& path, int reason) {
        if (failedPath.empty()) {
            failedPath = path;
            failedReason = reason;
        }
        return false;
    };
    const auto reportFailure = [&] {
        run.ReportProblem(Problem{.kind = ProblemKind::kCannotWrite, .file = failedPath, .reason = failedReason});
        return kOneProblem;
    };
    // The writer is read only once its call has returned.
    const auto check = [&fail](bool done, const std::string& path, const ReplacingFileWriter& writer) {
        return done || fail(path, writer.Error());
    };
    bool ok = check(lFile.Open(lFilePath, run), lFilePath, lFile) &&
              check(oFile.Open(oFilePath, run), oFilePath, oFile);

    // The blocks of a few block rows at a time (a window) are built on the
    // workers while this thread writes the window before, sharing
    // consecutive equal blocks, so the files are a single thread's.  Two
    // windows take turns.
    const size_t rowBytes = static_cast<size_t>(blocksPerSide) * kBlockBytes;
    const int windowRows = static_cast<int>(std::max<size_t>(1, pool.Workers() * 2));
    std::vector<std::vector<uint8_t>> windows[2];
    std::vector<uint8_t> entries;
    try {
        for (std::vector<std::vector<uint8_t>>& window : windows) {
            window.assign(static_cast<size_t>(std::min(windowRows, std::max(blocksPerSide, 1))),
                          std::vector<uint8_t>(rowBytes));
        }
        entries.resize(static_cast<size_t>(blocksPerSide) * 4);
    } catch (const std::bad_alloc&) {
        fail(lFilePath, kFileNoMemory);
        return reportFailure();
    }
    const auto startWindow = [&](int firstRow, int turn) {
        const int rows = std::min(windowRows, blocksPerSide - firstRow);
        pool.Start(static_cast<size_t>(rows), [this, firstRow, &window = windows[turn]](size_t k) {
            BuildBlockRow(firstRow + static_cast<int>(k), window[k].data());
        });
    };
    // Whichever way the loop ends, no window is left on the workers.
    struct FinishOnExit {
        WorkerPool& pool;
        ~FinishOnExit() {
            if (pool.Started()) pool.Finish();
        }
    } finishOnExit{pool};

    TerrainBlock lastWritten{};
    int64_t lastOffset = -1;
    int64_t nextOffset = 0;
    if (ok && blocksPerSide > 0) startWindow(0, 0);
    for (int firstRow = 0, turn = 0; ok && firstRow < blocksPerSide; firstRow += windowRows, turn ^= 1) {
        pool.Finish();
        if (firstRow + windowRows < blocksPerSide) startWindow(firstRow + windowRows, turn ^ 1);
        const int rows = std::min(windowRows, blocksPerSide - firstRow);
        for (int k = 0; ok && k < rows; ++k) {
            const uint8_t* const row = windows[turn][static_cast<size_t>(k)].data();
            // The last block written, for sharing: in this row once one of
            // its blocks is written, else the copy kept from a row before.
            const uint8_t* last = lastOffset == -1 ? nullptr : lastWritten.bytes;
            // Blocks written one after another are consecutive in the row
            // too, so each run of them goes to the file in one write.
            int runStart = 0;
            int runLength = 0;
            const auto writeRun = [&] {
                ok = ok && check(lFile.Write({row + static_cast<size_t>(runStart) * kBlockBytes,
                                              static_cast<size_t>(runLength) * kBlockBytes}),
                                 lFilePath, lFile);
                runLength = 0;
            };
            for (int j = 0; j < blocksPerSide; ++j) {
                const uint8_t* block = row + static_cast<size_t>(j) * kBlockBytes;
                if (last != nullptr && std::memcmp(block, last, kBlockBytes) == 0) {
                    StoreLE32(entries.data() + 4 * j, static_cast<uint32_t>(lastOffset));
                    if (runLength > 0) writeRun();
                } else {
                    StoreLE32(entries.data() + 4 * j, static_cast<uint32_t>(nextOffset));
                    lastOffset = nextOffset;
                    nextOffset += kBlockBytes;
                    if (runLength == 0) runStart = j;
                    runLength += 1;
                    last = block;
                }
            }
            if (runLength > 0) writeRun();
            // The row's memory is built over again while the next is written.
            if (last != nullptr && last != lastWritten.bytes) std::memcpy(lastWritten.bytes, last, kBlockBytes);
            ok = ok && check(oFile.Write(entries), oFilePath, oFile);
            ReportLevelProgress(run, firstRow + k + 1, mapWidth);
        }
    }
    // Both files are complete before either replaces its target: a pair
    // that cannot be written whole replaces nothing.
    ok = ok && check(lFile.Finish(), lFilePath, lFile) && check(oFile.Finish(), oFilePath, oFile);
    ok = ok && check(lFile.Commit(), lFilePath, lFile) && check(oFile.Commit(), oFilePath, oFile);
    if (!ok) return reportFailure();
    run.Report(ReportRole::kDone, "Done\n");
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
