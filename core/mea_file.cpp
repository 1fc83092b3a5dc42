#include "core/mea_file.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <new>

#include "core/file_system.h"
#include "core/progress.h"
#include "core/run_context.h"
#include "core/theater_level.h"
#include "formats/byte_order.h"
#include "os/read_only_file.h"

namespace kestrel {

// The division drops a partial square at the far edge: a width of 100 gives 3 cells, and posts 96
// to 99 of a row start no cell of their own.
int32_t MeaCellsPerSide(int32_t width) { return width > 0 ? width / kMeaCellSide : 0; }

int16_t MeaCellValue(std::span<const int16_t> elevations, int32_t width, int32_t cellRow, int32_t cellColumn,
                     int border) {
    int16_t highest = kMeaFloor;
    const auto raise = [&highest](const int16_t* first, const int16_t* last) {
        for (const int16_t* p = first; p < last; ++p) highest = std::max(highest, *p);
    };
    // 64-bit indices keep row x width from overflowing, and the smaller of the two counts below
    // keeps a short span from being read past its end.
    const int64_t w = width;
    const int64_t postCount = std::min<int64_t>(w * w, static_cast<int64_t>(elevations.size()));
    if (border == kMeaBorderPlain) {
        for (int64_t r = int64_t{cellRow} * kMeaCellSide; r < int64_t{cellRow + 1} * kMeaCellSide; ++r) {
            const int64_t first = r * w + int64_t{cellColumn} * kMeaCellSide;
            const int64_t last = std::min(first + kMeaCellSide, postCount);
            if (first >= 0 && first < last) raise(elevations.data() + first, elevations.data() + last);
        }
        return highest;
    }
    // The bordered window: rows 32I - 1 .. 32I + 32 and columns 32J - 1 ..
    // 32J + 32.  The positions of one window row are consecutive linear
    // indices, so each row is one run clipped to the level's indices.
    for (int64_t r = int64_t{cellRow} * kMeaCellSide - 1; r <= int64_t{cellRow} * kMeaCellSide + kMeaCellSide; ++r) {
        // With width 64, cell (0, 0) covers indices -1 to 32 in row 0, clipped to 0 to 32, and 63
        // to 96 in row 1, where 63 is the last post of row 0. Row -1 gives first = 0 and last =
        // -31, so it adds nothing.
        const int64_t first = std::max<int64_t>(r * w + int64_t{cellColumn} * kMeaCellSide - 1, 0);
        const int64_t last = std::min<int64_t>(r * w + int64_t{cellColumn} * kMeaCellSide + kMeaCellSide + 1, postCount);
        if (first < last) raise(elevations.data() + first, elevations.data() + last);
    }
    return highest;
}

void ComputeMeaCellRow(std::span<const int16_t> elevations, int32_t width, int32_t cellRow, int border,
                       std::span<int16_t> rowCells) {
    const int32_t cells = std::min<int32_t>(MeaCellsPerSide(width), static_cast<int32_t>(rowCells.size()));
    for (int32_t j = 0; j < cells; ++j) rowCells[j] = MeaCellValue(elevations, width, cellRow, j, border);
}

int MeaProgressPercent(int32_t cellRowsDone, int32_t width) { return ProgressPercent(cellRowsDone, width, 3200); }

std::vector<uint8_t> EncodeMeaFile(std::span<const int16_t> cells) {
    std::vector<uint8_t> bytes(cells.size() * 2);
    // The cast keeps the two's complement bits: -32000 becomes 0x8300, stored as 00 83.
    for (size_t i = 0; i < cells.size(); ++i) StoreLE16(bytes.data() + 2 * i, static_cast<uint16_t>(cells[i]));
    return bytes;
}

int WriteMeaFile(const std::string& path, std::span<const int16_t> cells, const RunContext& run) {
    ReplacingFileWriter writer;
    try {
        if (writer.Open(path, run) && writer.Write(EncodeMeaFile(cells)) && writer.Commit()) return 0;
    } catch (const std::bad_alloc&) {
        return kFileNoMemory;
    }
    // A failure that left no error code must still return non-zero, because the caller takes 0 as
    // success.
    return writer.Error() != 0 ? writer.Error() : EIO;
}

int GenerateMeaFile(TheaterLClass& level, int border, const std::string& path, const RunContext& run) {
    run.Report(ReportRole::kProgress, "*Writing MEA File...\n");
    if (const int code = level.ComputeMea(border, run); code != 0) return code;
    if (const int error = WriteMeaFile(path, level.meaCells, run); error != 0) {
        run.ReportProblem(Problem{.kind = ProblemKind::kCannotWrite, .file = path, .reason = error});
        return kOneProblem;
    }
    return 0;
}

// Does not change `modified`.
int TheaterLClass::ComputeMea(int border, const RunContext& run) {
    if (lod != 0) {
        run.Report(ReportRole::kError, "ERROR: Was asked to calculate MEA in LOD<>0.");
        return kMeaNotLevelZero;
    }
    const int32_t w = mapWidth;
    const int32_t n = MeaCellsPerSide(w);
    // The old cells are dropped before the new ones are allocated, so both need not fit in memory
    // together.
    LevelArray<int16_t>().swap(meaCells);
    try {
        meaCells.resize(static_cast<size_t>(n) * static_cast<size_t>(n));
    } catch (const std::bad_alloc&) {
        return kOneProblem;
    }
    const std::span<const int16_t> posts(elevations.data(), std::min(elevations.size(), PostCount()));
    RunRowBands(
        run, n,
        [&](int32_t first, int32_t end) {
            // Each row writes only its own n cells, starting at i x n, so separate bands never
            // touch the same cell.
            for (int32_t i = first; i < end; ++i) {
                ComputeMeaCellRow(posts, w, i, border,
                                  std::span<int16_t>(meaCells).subspan(static_cast<size_t>(i) * n, n));
            }
        },
        [w, &run](int32_t i) { run.Progress(MeaProgressPercent(i + 1, w)); });
    run.Report(ReportRole::kDone, "Done\n");
    return 0;
}

}  // namespace kestrel
