#include "landtweak/elevation_commands.h"

#include "console/console.h"
#include "core/elevation_breakout.h"
#include "core/file_system.h"
#include "core/mea_file.h"
#include "core/terrain_normals.h"

namespace kestrel::landtweak {

PreparationResult PrepareElevation(RunOptions& options, HeightCommandState& state) {
    PreparationResult result;
    // The grid is a level-0 grid: one that does not fit level 0 would leave
    // every level unchanged while m and n still rewrote the theater, so it
    // ends the run before anything is read or changed.
    const int32_t levelZeroWidth =
        LevelWidthForOffsetFileSize(GetFileSize(JoinPath(*options.terrainDir, "Theater.O0")));
    const int32_t gridWidth = ElevationGridWidthForSize(GetFileSize(options.elvFile.value_or("")));
    if (levelZeroWidth != 0 && gridWidth != levelZeroWidth) {
        PrintColored(kAttrError,
                     "*ERROR: The elevation grid (MapWidth %d) does not fit L0 (MapWidth %d). No level is changed.\n",
                     gridWidth, levelZeroWidth);
        result.returnAtOnce = kElevationWidthMismatch;
        return result;
    }
    const ElevationFileResult read = ReadElevationFile(options.elvFile.value_or(""), state.grid);
    if (read == ElevationFileResult::kRead) return result;

    const bool otherWork = options.Has(Command::kTargaImport) || options.Has(Command::kNormals) ||
                           options.Has(Command::kExport) || options.Has(Command::kImport) ||
                           options.Has(Command::kTargaExport);
    if (otherWork) {
        PrintColored(kAttrError, "Elevation Import function will not continue.");
        options.Set(Command::kElevation, false);
        result.amount = kElevationGridUnusable;
    } else {
        if (read == ElevationFileResult::kNoMemory) {
            PrintColored(kAttrError, "*ERROR: Failed to allocate memory.\nClose all open programs and try again.\n");
        }
        result.returnAtOnce = kElevationGridUnusable;
    }
    return result;
}

void ReportMaximumPhi(int16_t maximumPhi) {
    PrintColored(kAttrSetting, "*Using %1.2f rad (%d deg) for maximum phi for normals...\n",
                 static_cast<double>(maximumPhi) / 100.0, MaximumPhiDegrees(maximumPhi));
}

void ReportElevationMethod(int16_t method) {
    switch (method) {
        case kElevationMethodMean: PrintColored(kAttrSetting, "*Using Simple Mean Method for Elevation...\n"); break;
        case kElevationMethodMax: PrintColored(kAttrSetting, "*Using Max Method for Elevation...\n"); break;
        default: PrintColored(kAttrSetting, "*Using RMS Method for Elevation...\n"); break;
    }
}

int32_t ApplyElevationStep(TheaterLClass& level, const HeightCommandState& state, int16_t method) {
    const int32_t lod = level.lod;
    const int32_t factor = (lod >= 0 && lod < 31) ? (int32_t{1} << lod) : 0;
    if (factor == 0 || state.grid.width / factor != level.mapWidth) {
        PrintColored(kAttrWarning, "Mapwidths of Elevation and L%d files do not match. Skipping L%d for elevation.\n", lod,
                     lod);
        return kElevationWidthMismatch;
    }
    PrintColored(kAttrHeading, "*Applying elevation data in L%d file...\n", lod);
    level.ApplyElevation(state.grid.values, state.grid.width, method);
    level.modified = true;
    return 0;
}

int32_t WriteMeaStep(TheaterLClass& level, const std::string& terrainDir) {
    return GenerateMeaFile(level, kMeaBorderPlain, JoinPath(terrainDir, "THEATER.MEA"));
}

int32_t ComputeNormalsStep(TheaterLClass& level, int16_t maximumPhi) {
    PrintColored(kAttrHeading, "*Calculating Normals for L%d file...\n", level.lod);
    level.ComputeNormals(maximumPhi);
    return 0;
}

}  // namespace kestrel::landtweak
