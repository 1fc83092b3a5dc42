#include "landsmith/rebuild_terrain.h"

#include <new>
#include <span>
#include <vector>

#include "console/console.h"
#include "console/tool_settings.h"
#include "core/file_commit.h"
#include "core/error_amounts.h"
#include "core/file_system.h"
#include "formats/far_tile_file.h"
#include "core/mea_file.h"
#include "console/run_report.h"
#include "console/stop_notice.h"
#include "core/tga_image.h"
#include "core/theater_files.h"
#include "core/theater_level.h"
#include "core/theater_palette.h"
#include "landsmith/error_numbers.h"
#include "landsmith/far_tiles.h"
#include "landsmith/rebuild_inputs.h"
#include "landsmith/stopwatch.h"

namespace kestrel::landsmith {
namespace {

int32_t NoMemory() {
    PrintAllocationFailure();
    return kAllocateNoMemory;
}

void PrintTotalTime(const Stopwatch& stopwatch) {
    const ElapsedTime time = SplitElapsedSeconds(stopwatch.ElapsedSeconds());
    PrintColored(kAttrSetting, "\nTotal time :%d Hour(s) , %02d Minute(s) , %02d Second(s).\n",
                 static_cast<int16_t>(time.hours), static_cast<int16_t>(time.minutes),
                 static_cast<int16_t>(time.seconds));
}

// The image as the level reads it.  A level matches the image when
// (WI >> L) x 4 equals its width, which holds for a few widths above WT too;
// the posts then read only the first WT x WT pixels, so those are handed
// over as an image of width WT.
class PaletteSource {
public:
    PaletteSource(const TGAImageClass& image, int32_t tileWidth) : image_(image), tileWidth_(tileWidth) {}

    bool Matches(int lod, int32_t levelWidth) const { return (int32_t{image_.width} >> lod) * 4 == levelWidth; }

    // False when the cropped copy cannot be allocated.
    bool Pixels(std::span<const uint8_t>& pixels, int32_t& width) {
        if (image_.width == tileWidth_) {
            pixels = image_.pixels;
            width = image_.width;
            return true;
        }
        if (cropped_.empty()) {
            const size_t side = static_cast<size_t>(tileWidth_);
            try {
                cropped_.resize(side * side);
            } catch (const std::bad_alloc&) {
                return false;
            }
            for (size_t row = 0; row < side; ++row) {
                const uint8_t* from = image_.pixels.data() + row * static_cast<size_t>(image_.width);
                std::copy(from, from + side, cropped_.begin() + static_cast<ptrdiff_t>(row * side));
            }
        }
        pixels = cropped_;
        width = tileWidth_;
        return true;
    }

private:
    const TGAImageClass& image_;
    int32_t tileWidth_;
    std::vector<uint8_t> cropped_;
};

struct BuildPaths {
    std::string terrain;
    std::string mea;
    std::string map;
};

// Checks made before the first level: the output folders, the tile numbers
// against the master files, and (for a warning only) Theater.map.
int32_t CheckOutputs(const RebuildRequest& request, const TileOffsetGrid& tiles, const BuildPaths& paths) {
    for (const std::string& folder : {TerrainFolderOf(request.terrainFolder), TextureFolderOf(request.terrainFolder)}) {
        if (!FolderExists(folder)) {
            PrintColored(kAttrError, "*ERROR: The folder \"%s\" does not exist.\n", folder.c_str());
            return kErrorBuildInput;
        }
    }
    if (const int32_t error = CheckTileNumbers(tiles.values, tiles.width, request.tileOffsetFile, request.dayMasterFile,
                                               request.nightMasterFile, request.farTileSize)) {
        return error;
    }
    if (GetFileSize(paths.map) < kTheaterMapMinimumSize) {
        PrintColored(kAttrWarning, "*Warning: \"%s\" is not a valid theater.map; the palette will not be saved.\n",
                     paths.map.c_str());
    }
    return 0;
}

// The steps of one level; returns the amount to add to the error number and
// sets fatal when the run must stop.
int32_t BuildLevel(int lod, const RebuildRequest& request, const BuildPaths& paths, const TileOffsetGrid& tiles,
                   const ElevationGrid& elevations, PaletteSource& palette, FarTileBuilder& farTiles,
                   const RunContext& run, bool& fatal) {
    TheaterLClass level;
    level.lod = lod;
    level.lFilePath = LevelFilePath(paths.terrain, lod);
    level.oFilePath = OffsetFilePath(paths.terrain, lod);
    const int32_t width = (tiles.width >> lod) * 4;
    int32_t error = 0;
    fatal = true;

    PrintColored(kAttrHeading, "\n******Processing L%d file...******\n", lod);
    if (level.Allocate(width) != 0) return NoMemory();

    PrintColored(kAttrHeading, "*Applying elevation data in L%d file...\n", lod);
    level.ApplyElevation(elevations.values, elevations.width, request.elevationMethod, run);

    if (lod == 0) error += GenerateMeaFile(level, kMeaBorderWide, paths.mea, run);

    PrintColored(kAttrHeading, "*Calculating Normals for L%d file...\n", lod);
    level.ComputeNormals(request.maximumNormalAngle, run);

    if (palette.Matches(lod, width)) {
        std::span<const uint8_t> pixels;
        int32_t imageWidth = 0;
        if (!palette.Pixels(pixels, imageWidth)) return error + NoMemory();
        PrintColored(kAttrHeading, "*Importing TARGA image in L%d file...\n", lod);
        level.ImportPaletteOffsets(pixels, imageWidth, run);
    } else {
        // The palette offsets stay as Allocate left them: 0.
        PrintColored(kAttrError, "*TARGA image dimensions don't match current LOD. Skipping L%d for TGA Import.\n", lod);
        error += kOneProblem;
    }

    if (lod < kFirstFarTileLevel) {
        PrintColored(kAttrHeading, "*Importing Tile Offset in L%d file...\n", lod);
        level.ImportTileOffsets(tiles.values, tiles.width, run);
    } else {
        PrintColored(kAttrHeading, "*Calculating and saving Fartiles for L%d file...\n", lod);
        if (lod == kFirstFarTileLevel) {
            if (const int32_t failed = farTiles.Begin()) return error + failed;
        }
        if (const int32_t failed = farTiles.RunPass(level, tiles.values, tiles.width)) return error + failed;
        if (lod == kLastFarTileLevel) {
            if (const int32_t failed = farTiles.Finish()) return error + failed;
        }
    }

    PrintColored(kAttrHeading, "*Saving L%d file...\n", lod);
    // A save that fails has reported the file it could not write.
    if (level.Save(run) != 0) error += kOneProblem;
    fatal = false;
    return error;
}

}  // namespace

int32_t RebuildTerrain(const RebuildRequest& request, const RunContext& context) {
    Stopwatch stopwatch;
    stopwatch.Start();
    // Too large an edge is refused when the far tiles begin, after level 2.
    if (CheckFarTileEdge(request.farTileSize) == FarTileEdgeCheck::kNotPositiveMultipleOf4) {
        PrintColored(kAttrError, "*ERROR: The far-tile size %d is not a positive multiple of 4.\n", request.farTileSize);
        return kErrorFarTileSize;
    }

    // An interrupted earlier run is finished or undone first, whatever this
    // run then refuses.  Every file of the theater replaces its old one
    // only at the end, all together; a run that stops early replaces none.
    BuildPaths paths;
    paths.terrain = ResolvePath(TerrainFolderOf(request.terrainFolder));
    paths.mea = MeaFilePath(paths.terrain);
    paths.map = ResolvePath(TheaterMapPath(paths.terrain));
    FileCommit commit;
    if (const int32_t error = BeginRunCommit(commit, paths.terrain, context)) return error;
    RunContext run = context;
    run.staging = &commit;
    const StopNotice stopNotice(commit);

    TileOffsetGrid tiles;
    if (const int32_t error = ReadTileOffsetGrid(request.tileOffsetFile, tiles)) return error;
    ElevationGrid elevations;
    if (const int32_t error = ReadElevationGrid(request.elevationFile, tiles.width, elevations)) return error;

    TGAImageClass image;
    if (const int code = image.Load(request.tgaFile); code != kTgaOk) {
        PrintColored(kAttrError, "%s", TgaLoadMessage(code));
        return code;
    }

    if (const int32_t error = CheckOutputs(request, tiles, paths)) return error;

    PrintMaximumPhi(request.maximumNormalAngle);
    PrintElevationMethod(request.elevationMethod);

    int32_t errorNumber = 0;
    PaletteSource palette(image, tiles.width);
    FarTileSettings settings{request.terrainFolder, request.dayMasterFile, request.nightMasterFile,
                             request.farTileSize, request.writeTestTiles};
    FarTileBuilder farTiles(settings, run);
    for (int lod = 0; lod < kLevelCount; ++lod) {
        bool fatal = false;
        errorNumber += BuildLevel(lod, request, paths, tiles, elevations, palette, farTiles, run, fatal);
        if (fatal) {
            DeleteIntermediateFiles(request.terrainFolder);
            commit.GiveUp();
            return errorNumber + FinishRunCommit(commit, errorNumber);
        }
    }

    errorNumber += WriteTheaterPalette(
        paths.map, std::span<const uint8_t, kTheaterPaletteBytes>(image.palette.data(), kTheaterPaletteBytes), run);

    errorNumber += FinishRunCommit(commit, errorNumber);

    LevelArray<int32_t>().swap(tiles.values);
    LevelArray<int16_t>().swap(elevations.values);
    DeleteIntermediateFiles(request.terrainFolder);

    stopwatch.Stop();
    PrintTotalTime(stopwatch);
    return errorNumber;
}

}  // namespace kestrel::landsmith
