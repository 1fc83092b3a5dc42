#include "landsmith/rebuild_terrain.h"

#include <span>
#include <vector>

#include "console/tool_settings.h"
#include "core/error_amounts.h"
#include "core/file_system.h"
#include "core/level_pass.h"
#include "formats/far_tile_file.h"
#include "core/mea_file.h"
#include "core/tga_image.h"
#include "core/theater_files.h"
#include "core/theater_level.h"
#include "core/theater_palette.h"
#include "landsmith/error_numbers.h"
#include "landsmith/far_tiles.h"
#include "landsmith/rebuild_reporter.h"
#include "landsmith/run_commit.h"
#include "landsmith/rebuild_inputs.h"
#include "landsmith/stopwatch.h"

namespace kestrel::landsmith {
namespace {

void ReportTotalTime(const Stopwatch& stopwatch, const RunContext& run) {
    const ElapsedTime time = SplitElapsedSeconds(stopwatch.ElapsedSeconds());
    run.Report(ReportRole::kSetting, "\nTotal time :%d Hour(s) , %02d Minute(s) , %02d Second(s).\n",
               static_cast<int16_t>(time.hours), static_cast<int16_t>(time.minutes),
               static_cast<int16_t>(time.seconds));
}

struct BuildPaths {
    std::string terrain;
    std::string mea;
    std::string map;
};

// Checks made before the first level: the output folders, the tile numbers
// against the master files, and (for a warning only) Theater.map.
int32_t CheckOutputs(const RebuildRequest& request, const TileOffsetGrid& tiles, const BuildPaths& paths,
                     const RunContext& run) {
    for (const std::string& folder : {TerrainFolderOf(request.terrainFolder), TextureFolderOf(request.terrainFolder)}) {
        if (!FolderExists(folder)) {
            run.Report(ReportRole::kError, "*ERROR: The folder \"%s\" does not exist.\n", folder.c_str());
            return kErrorBuildInput;
        }
    }
    if (const int32_t error = CheckTileNumbers(tiles.values, tiles.width, request.tileOffsetFile, request.dayMasterFile,
                                               request.nightMasterFile, request.farTileSize, run)) {
        return error;
    }
    if (GetFileSize(paths.map) < kTheaterMapMinimumSize) {
        run.Report(ReportRole::kWarning, "*Warning: \"%s\" is not a valid theater.map; the palette will not be saved.\n",
                   paths.map.c_str());
    }
    return 0;
}

}  // namespace

int32_t RebuildTerrain(const RebuildRequest& request, const RunContext& context) {
    Stopwatch stopwatch;
    stopwatch.Start();
    // Too large an edge is refused when the far tiles begin, after level 2.
    if (CheckFarTileEdge(request.farTileSize) == FarTileEdgeCheck::kNotPositiveMultipleOf4) {
        context.Report(ReportRole::kError, "*ERROR: The far-tile size %d is not a positive multiple of 4.\n",
                       request.farTileSize);
        return kErrorFarTileSize;
    }

    // An interrupted earlier run is finished or undone first, whatever this
    // run then refuses.  Every file of the theater replaces its old one
    // only at the end, all together; a run that stops early replaces none.
    BuildPaths paths;
    paths.terrain = ResolvePath(TerrainFolderOf(request.terrainFolder));
    paths.mea = MeaFilePath(paths.terrain);
    paths.map = ResolvePath(TheaterMapPath(paths.terrain));
    CommittedRun committed(context);
    if (const int32_t error = BeginCommitted(committed, paths.terrain)) return error;
    const RunContext& run = committed.Context();

    TileOffsetGrid tiles;
    if (const int32_t error = ReadTileOffsetGrid(request.tileOffsetFile, tiles, run)) return error;
    ElevationGrid elevations;
    if (const int32_t error = ReadElevationGrid(request.elevationFile, tiles.width, elevations, run)) return error;

    TGAImageClass image;
    if (const int code = image.Load(request.tgaFile); code != kTgaOk) {
        run.Report(ReportRole::kError, "%s", TgaLoadMessage(code));
        return code;
    }

    if (const int32_t error = CheckOutputs(request, tiles, paths, run)) return error;

    PrintMaximumPhi(request.maximumNormalAngle);
    PrintElevationMethod(request.elevationMethod);

    // Every level is made anew from the inputs, in order, and saved; the
    // far tiles need the run's workers, so the saves keep to this thread.
    FarTileSettings settings{request.terrainFolder, request.dayMasterFile, request.nightMasterFile,
                             request.farTileSize, request.writeTestTiles};
    FarTileBuilder farTileBuilder(settings, run);
    RebuildFarTiles farTiles(farTileBuilder, tiles.values, tiles.width);
    LevelPassRequest pass;
    pass.terrainFolder = paths.terrain;
    pass.levels = {0, 1, 2, 3, 4, 5};
    pass.start = LevelStart::kAllocate;
    pass.tileGridWidth = tiles.width;
    pass.elevation = ElevationInput{elevations.values, elevations.width, request.elevationMethod};
    pass.mea = MeaOutput{kMeaBorderWide, paths.mea};
    pass.normalsMaximumPhi = request.maximumNormalAngle;
    pass.palette = PaletteInput{image.pixels, image.width, PaletteFit::kShiftedWidth, tiles.width};
    pass.tiles = TileInput{tiles.values, tiles.width};
    pass.farTiles = &farTiles;
    pass.save = LevelSaveRule::kAlways;
    pass.overlapSaves = false;
    RebuildReporter reporter(run.reporter);
    RunContext levelRun = run;
    levelRun.reporter = &reporter;
    const LevelPassEnd end = RunLevelPass(pass, levelRun);
    int32_t errorNumber = end.meaResult + reporter.ImageMismatchAmount() + end.savesFailed * kOneProblem;
    if (end.stoppedBy) {
        errorNumber += end.stoppedBy->amount;
        DeleteIntermediateFiles(request.terrainFolder);
        committed.GiveUp();
        return errorNumber + FinishCommitted(committed, errorNumber);
    }

    errorNumber += WriteTheaterPalette(
        paths.map, std::span<const uint8_t, kTheaterPaletteBytes>(image.palette.data(), kTheaterPaletteBytes), run);

    errorNumber += FinishCommitted(committed, errorNumber);

    LevelArray<int32_t>().swap(tiles.values);
    LevelArray<int16_t>().swap(elevations.values);
    DeleteIntermediateFiles(request.terrainFolder);

    stopwatch.Stop();
    ReportTotalTime(stopwatch, run);
    return errorNumber;
}

}  // namespace kestrel::landsmith
