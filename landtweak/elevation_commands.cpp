#include "landtweak/elevation_commands.h"

#include "console/console.h"
#include "console/tool_settings.h"
#include "core/error_amounts.h"
#include "core/file_system.h"
#include "core/theater_files.h"
#include "formats/raw_grid.h"

namespace kestrel::landtweak {

Result<int32_t> PrepareElevation(RunOptions& options, HeightCommandState& state, const RunContext& run) {
    // The grid is a level-0 grid: one that does not fit level 0 would leave
    // every level unchanged while m and n still rewrote the theater, so it
    // ends the run before anything is read or changed.
    const int32_t levelZeroWidth =
        LevelWidthForOffsetFileSize(GetFileSize(OffsetFilePath(*options.terrainDir, 0)));
    const int32_t gridWidth = RawGridWidthForSize(GetFileSize(options.elvFile.value_or("")), 2);
    if (levelZeroWidth != 0 && gridWidth != levelZeroWidth) {
        const Problem misfit{.kind = ProblemKind::kElevationDoesNotFit, .lod = 0, .size = gridWidth,
                             .expected = levelZeroWidth, .endsRun = true};
        run.ReportProblem(misfit);
        return misfit;
    }
    const ElevationFileResult read = ReadElevationFile(options.elvFile.value_or(""), state.grid, run);
    if (read == ElevationFileResult::kRead) return 0;

    const bool otherWork = options.Has(Command::kTargaImport) || options.Has(Command::kNormals) ||
                           options.Has(Command::kExport) || options.Has(Command::kImport) ||
                           options.Has(Command::kTargaExport);
    if (otherWork) {
        run.Report(ReportRole::kError, "Elevation Import function will not continue.");
        options.Set(Command::kElevation, false);
        return kOneProblem;
    }
    if (read == ElevationFileResult::kNoMemory) {
        const Problem noMemory{.kind = ProblemKind::kNoMemory, .endsRun = true};
        run.ReportProblem(noMemory);
        return noMemory;
    }
    // ReadElevationFile has reported why the file could not be read.
    return Problem{.kind = ProblemKind::kCannotRead, .file = options.elvFile.value_or(""), .endsRun = true};
}

}  // namespace kestrel::landtweak
