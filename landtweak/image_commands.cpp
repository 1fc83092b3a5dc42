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

// The optional is dereferenced unchecked, so terrainDir must be set before any step here runs.
std::string TheaterMapOf(const RunOptions& options) { return TheaterMapPath(*options.terrainDir); }

// These codes mean that memory ran out while the image was created. ExportLevelImage ends the run
// on them and just adds any other code.
bool IsCreateFailure(int code) {
    return code == kTgaCreateNoMemoryColorMap || code == kTgaCreateNoMemoryPalette || code == kTgaCreateNoMemoryPixels;
}

}  // namespace

void PrepareTargaExport(const RunOptions& options, ImageCommandState& state, const RunContext& run) {
    ReadTheaterPalette(TheaterMapOf(options), state.theaterPalette, run);
}

Result<int32_t> PrepareTargaImport(RunOptions& options, ImageCommandState& state, const RunContext& run) {
    // m alone does not count as other work.
    const bool otherWork = options.Has(Command::kElevation) || options.Has(Command::kNormals) ||
                           options.Has(Command::kExport) || options.Has(Command::kImport) ||
                           options.Has(Command::kTargaExport);
    int code = state.importImage.Load(*options.tgaFile);
    if (code == kTgaOk) {
        // The palette goes into Theater.map after the last level: a map that
        // cannot take it must stop the import before any level changes.
        if (GetFileSize(TheaterMapOf(options)) >= kTheaterMapMinimumSize) return 0;
    }
    const Problem refused =
        code == kTgaOk
            ? Problem{.kind = ProblemKind::kMapNotValid, .file = TheaterMapOf(options), .endsRun = !otherWork}
            : Problem{.kind = ProblemKind::kImageNotLoaded, .file = *options.tgaFile, .reason = code, .amount = code,
                      .endsRun = !otherWork};
    run.ReportProblem(refused);
    options.Set(Command::kTargaImport, false);
    if (!otherWork) return refused;
    run.Report(ReportRole::kError, "TGA Import function will not continue.");
    return refused.amount;
}

Result<int32_t> ExportLevelImage(const RunOptions& options, const ImageCommandState& state, const TheaterLClass& level,
                                 const RunContext& run) {
    const int code = ExportPaletteOffsetImage(level, state.theaterPalette, *options.outDir, run);
    if (IsCreateFailure(code)) {
        const Problem noMemory{.kind = ProblemKind::kNoMemory, .lod = level.lod, .amount = code, .endsRun = true};
        run.ReportProblem(noMemory);
        return noMemory;
    }
    return code;
}

int32_t FinishTargaImport(const RunOptions& options, const ImageCommandState& state, const RunContext& run) {
    const std::span<const uint8_t> palette(state.importImage.palette);
    if (palette.size() != kTheaterPaletteBytes) return 0;  // only a loaded image gets here
    if (state.levelsImported == 0) {
        run.Report(ReportRole::kWarning, "*No level took the TARGA image. Palette is not saved.\n");
        return 0;
    }
    return static_cast<int32_t>(WriteTheaterPalette(TheaterMapOf(options), palette.first<kTheaterPaletteBytes>(), run));
}

}  // namespace kestrel::landtweak
