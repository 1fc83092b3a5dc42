#include "core/offset_import_export.h"

#include <algorithm>
#include <cmath>

#include "core/file_system.h"
#include "core/progress.h"
#include "core/tga_image.h"

namespace kestrel {
namespace {

// The source row (or column) of post row (or column) i at level lod:
// floor(i x 2^L / 4).
inline size_t SourceIndex(int i, int lod) { return (static_cast<size_t>(i) << lod) >> 2; }

// Dividing by width - 1 lets the last row report 100: five rows give 0, 25, 50, 75 and 100.
void ReportRowProgress(const RunContext& run, int row, int32_t width) { run.Progress(ProgressPercent(row, width - 1)); }

// The width test runs first, so the width is known to be positive before it is cast for the
// product. A source longer than width x width passes, and its extra elements are ignored.
bool SourceUsable(size_t sourceSize, int32_t sourceWidth, int lod, int32_t levelWidth) {
    return SourceFitsLevel(sourceWidth, lod, levelWidth) &&
           sourceSize >= static_cast<size_t>(sourceWidth) * static_cast<size_t>(sourceWidth);
}

// Fills the level array from the source, one source element per
// 4 / 2^L posts a side, with progress after every row.
template <class Target, class Source, class Convert>
void SpreadSource(const RunContext& run, Target& target, const Source& source, int32_t sourceWidth, int lod, int32_t width,
                  Convert convert) {
    for (int i = 0; i < width; ++i) {
        const size_t sourceRow = SourceIndex(i, lod) * static_cast<size_t>(sourceWidth);
        const size_t first = static_cast<size_t>(i) * static_cast<size_t>(width);
        // At level 0 posts 0 to 3 read element 0 and post 4 reads element 1; at level 3 post 1
        // reads element 2, so every other element is skipped. The target must already hold width x
        // width elements.
        for (int j = 0; j < width; ++j) target[first + static_cast<size_t>(j)] = convert(source[sourceRow + SourceIndex(j, lod)]);
        ReportRowProgress(run, i, width);
    }
    run.Report(ReportRole::kDone, "Done\n");
}

}  // namespace

bool SourceFitsLevel(int32_t sourceWidth, int lod, int32_t levelWidth) {
    if (sourceWidth <= 0 || lod < 0 || lod >= kLevelCount) return false;
    // 64-bit arithmetic keeps four times a large width from overflowing. A source 64 wide fits a
    // level 256 wide at level 0 and 32 wide at level 3.
    return (static_cast<int64_t>(sourceWidth) * 4) / (int64_t{1} << lod) == levelWidth;
}

int32_t TileOffsetBase(int lod) { return lod == 2 ? 0 : 8192 >> lod; }

int TheaterLClass::ImportPaletteOffsets(std::span<const uint8_t> pixels, int32_t imageWidth, const RunContext& run) {
    if (!SourceUsable(pixels.size(), imageWidth, lod, mapWidth)) return kOneProblem;
    SpreadSource(run, paletteOffsets, pixels, imageWidth, lod, mapWidth, [](uint8_t pixel) { return pixel; });
    modified = true;
    return 0;
}

int TheaterLClass::ImportTileOffsets(std::span<const int32_t> tiles, int32_t gridWidth, const RunContext& run) {
    if (lod > 3) {
        run.Report(ReportRole::kError, "ERROR: Was asked to import TileOffsets in LOD>3.");
        return kTileImportAboveLevel3;
    }
    if (!SourceUsable(tiles.size(), gridWidth, lod, mapWidth)) return kOneProblem;
    // Wraps like the 32-bit sum it stands for instead of overflowing.
    const uint32_t base = static_cast<uint32_t>(TileOffsetBase(lod));
    SpreadSource(run, tileOffsets, tiles, gridWidth, lod, mapWidth,
                 [base](int32_t tile) { return static_cast<int32_t>(static_cast<uint32_t>(tile) + base); });
    modified = true;
    return 0;
}

int ExportPaletteOffsetImage(const TheaterLClass& level, std::span<const uint8_t, kTheaterPaletteBytes> palette,
                             const std::string& outFolder, const RunContext& run) {
    TGAImageClass image;
    if (const int code = image.Create(level.mapWidth); code != 0) return code;
    std::copy(palette.begin(), palette.end(), image.palette.begin());
    std::copy_n(level.paletteOffsets.begin(), std::min(level.PostCount(), image.pixels.size()), image.pixels.begin());

    run.Report(ReportRole::kHeading, "*Saving L%d TGA file (TheaterL%d.tga)...\n", level.lod, level.lod);
    const std::string path = JoinPath(outFolder, "TheaterL" + std::to_string(level.lod) + ".tga");
    int reason = 0;
    if (const int code = image.Save(path, run, &reason); code != 0) {
        // The image's own code is what the error number adds.
        run.ReportProblem(Problem{.kind = ProblemKind::kCannotWrite, .file = path, .reason = reason, .amount = code});
        return code;
    }
    run.Report(ReportRole::kDone, "*Done\n");
    return 0;
}

}  // namespace kestrel
