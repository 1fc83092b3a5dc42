/*
 * Prepares the raw elevation grid and runs the height work of one level. PrepareElevation must
 * come first: it fills the shared state that ApplyElevationStep then reads for each level without
 * changing it. The MEA and normals steps work from the level itself and do not use that grid.
 * Problems come back as a StepResult that either adds to the error number or stops the run.
 */
#include "landtweak/elevation_commands.h"

#include "console/console.h"
#include "console/tool_settings.h"
#include "core/error_amounts.h"
#include "core/file_system.h"
#include "core/theater_files.h"
#include "core/mea_file.h"
#include "formats/raw_grid.h"

namespace kestrel::landtweak {

StepResult PrepareElevation(RunOptions& options, HeightCommandState& state) {
    // The grid is a level-0 grid: one that does not fit level 0 would leave
    // every level unchanged while m and n still rewrote the theater, so it
    // ends the run before anything is read or changed.
    const int32_t levelZeroWidth =
        LevelWidthForOffsetFileSize(GetFileSize(OffsetFilePath(*options.terrainDir, 0)));
    // The width comes from an already loaded grid or from the file size alone, so a misfit is
    // found without reading the file.
    const int32_t gridWidth = options.elevationGrid ? options.elevationGrid->width
                                                    : RawGridWidthForSize(GetFileSize(options.elvFile.value_or("")), 2);
    // A level 0 width of 0 gives nothing to compare with, so the check is skipped.
    if (levelZeroWidth != 0 && gridWidth != levelZeroWidth) {
        PrintColored(kAttrError,
                     "*ERROR: The elevation grid (MapWidth %d) does not fit L0 (MapWidth %d). No level is changed.\n",
                     gridWidth, levelZeroWidth);
        return StepResult::Stop(kOneProblem);
    }
    // A grid already held by the options is moved, not copied, and then reset so that no emptied
    // grid stays behind. ELV_FILE is not read in this case.
    if (options.elevationGrid) {
        state.grid = std::move(*options.elevationGrid);
        options.elevationGrid.reset();
        return {};
    }
    const ElevationFileResult read = ReadElevationFile(options.elvFile.value_or(""), state.grid);
    if (read == ElevationFileResult::kRead) return {};

    // Command m is not counted, so a failed grid with only e and m set ends the run.
    const bool otherWork = options.Has(Command::kTargaImport) || options.Has(Command::kNormals) ||
                           options.Has(Command::kExport) || options.Has(Command::kImport) ||
                           options.Has(Command::kTargaExport);
    if (otherWork) {
        PrintColored(kAttrError, "Elevation Import function will not continue.");
        options.Set(Command::kElevation, false);
        return StepResult::Add(kOneProblem);
    }
    // A failed read has already printed its own message; only the memory failure is still silent
    // here.
    if (read == ElevationFileResult::kNoMemory) PrintAllocationFailure();
    return StepResult::Stop(kOneProblem);
}

StepResult ApplyElevationStep(TheaterLClass& level, const HeightCommandState& state, int16_t method,
                              const RunContext& run) {
    const int32_t lod = level.lod;
    // The shift is limited to 30, the largest that fits a positive int32_t. Any other level gets
    // factor 0, which the next test catches before dividing. A grid of width 1024 fits level 2
    // when the level is 1024 / 4 = 256 wide.
    const int32_t factor = (lod >= 0 && lod < 31) ? (int32_t{1} << lod) : 0;
    if (factor == 0 || state.grid.width / factor != level.mapWidth) {
        PrintColored(kAttrWarning, "Mapwidths of Elevation and L%d files do not match. Skipping L%d for elevation.\n", lod,
                     lod);
        return StepResult::Add(kOneProblem);
    }
    PrintColored(kAttrHeading, "*Applying elevation data in L%d file...\n", lod);
    level.ApplyElevation(state.grid.values, state.grid.width, method, run);
    level.modified = true;
    return {};
}

StepResult WriteMeaStep(TheaterLClass& level, const std::string& terrainDir, const RunContext& run) {
    return StepResult::Add(GenerateMeaFile(level, kMeaBorderPlain, MeaFilePath(terrainDir), run));
}

StepResult ComputeNormalsStep(TheaterLClass& level, int16_t maximumPhi, const RunContext& run) {
    PrintColored(kAttrHeading, "*Calculating Normals for L%d file...\n", level.lod);
    level.ComputeNormals(maximumPhi, run);
    return {};
}

}  // namespace kestrel::landtweak
