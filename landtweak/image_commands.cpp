#include "landtweak/image_commands.h"

#include <span>

#include "console/console.h"
#include "console/tool_settings.h"
#include "core/error_amounts.h"
#include "core/file_system.h"
#include "core/theater_files.h"
#include "core/offset_import_export.h"
#include "core/theater_palette.h"

namespace kestrel::landtweak {
namespace {

std::string TheaterMapOf(const RunOptions& options) { return TheaterMapPath(*options.terrainDir); }

bool IsCreateFailure(int code) {
    return code == kTgaCreateNoMemoryColorMap || code == kTgaCreateNoMemoryPalette || code == kTgaCreateNoMemoryPixels;
}

}  // namespace

void PrepareTargaExport(const RunOptions& options, ImageCommandState& state, const RunContext& run) {
    ReadTheaterPalette(TheaterMapOf(options), state.theaterPalette, run);
}

StepResult PrepareTargaImport(RunOptions& options, ImageCommandState& state, const RunContext& run) {
    // m alone does not count as other work.
    const bool otherWork = options.Has(Command::kElevation) || options.Has(Command::kNormals) ||
                           options.Has(Command::kExport) || options.Has(Command::kImport) ||
                           options.Has(Command::kTargaExport);
    int code = state.importImage.Load(*options.tgaFile);
    if (code == kTgaOk) {
        // The palette goes into Theater.map after the last level: a map that
        // cannot take it must stop the import before any level changes.
        if (GetFileSize(TheaterMapOf(options)) >= kTheaterMapMinimumSize) return {};
        code = kOneProblem;
        run.ReportProblem(Problem{.kind = ProblemKind::kMapNotValid, .file = TheaterMapOf(options), .endsRun = !otherWork});
    } else {
        run.ReportProblem(Problem{.kind = ProblemKind::kImageNotLoaded, .file = *options.tgaFile, .reason = code,
                                  .amount = code, .endsRun = !otherWork});
    }
    options.Set(Command::kTargaImport, false);
    if (!otherWork) return StepResult::Stop(code);
    run.Report(ReportRole::kError, "TGA Import function will not continue.");
    return StepResult::Add(code);
}

StepResult ExportLevelImage(const RunOptions& options, const ImageCommandState& state, const TheaterLClass& level,
                            const RunContext& run) {
    const int code = ExportPaletteOffsetImage(level, state.theaterPalette, *options.outDir, run);
    if (IsCreateFailure(code)) {
        run.ReportProblem(Problem{.kind = ProblemKind::kNoMemory, .lod = level.lod, .amount = code, .endsRun = true});
        return StepResult::Stop(code);
    }
    return StepResult::Add(code);
}

StepResult FinishTargaImport(const RunOptions& options, const ImageCommandState& state, const RunContext& run) {
    const std::span<const uint8_t> palette(state.importImage.palette);
    if (palette.size() != kTheaterPaletteBytes) return {};  // only a loaded image gets here
    if (state.levelsImported == 0) {
        run.Report(ReportRole::kWarning, "*No level took the TARGA image. Palette is not saved.\n");
        return {};
    }
    return StepResult::Add(WriteTheaterPalette(TheaterMapOf(options), palette.first<kTheaterPaletteBytes>(), run));
}

}  // namespace kestrel::landtweak
