#include "landtweak/run_commands.h"

#include <optional>
#include <string>
#include <vector>

#include "console/tool_settings.h"
#include "core/level_pass.h"
#include "core/mea_file.h"
#include "core/problem_tally.h"
#include "core/theater_files.h"
#include "core/theater_level.h"
#include "landtweak/component_files.h"
#include "landtweak/elevation_commands.h"
#include "landtweak/error_number.h"
#include "landtweak/image_commands.h"
#include "landtweak/run_loop_reporter.h"

namespace kestrel::landtweak {
namespace {

// What the preparation reads once for the whole run.
struct PreparedInputs {
    ImageCommandState images;     // theater palette and import image
    HeightCommandState heights;   // the raw elevation grid
};

// The preparation, each step only when its command is set: adds what the
// steps cost to amount, or returns the problem that ends the run.
Done Prepare(RunOptions& options, int16_t method, PreparedInputs& inputs, const RunContext& run, int32_t& amount) {
    const auto take = [&amount](const Result<int32_t>& step) -> Done {
        if (!step.Ok()) return step.Failure();
        amount += step.Value();
        return Success();
    };
    if (options.Has(Command::kTargaExport)) PrepareTargaExport(options, inputs.images, run);
    if (options.Has(Command::kElevation)) {
        if (Done prepared = take(PrepareElevation(options, inputs.heights, run)); !prepared.Ok()) return prepared;
    }
    if (options.Has(Command::kTargaImport)) {
        if (Done prepared = take(PrepareTargaImport(options, inputs.images, run)); !prepared.Ok()) return prepared;
    }
    if (options.Has(Command::kNormals)) PrintMaximumPhi(options.maximumPhi);
    if (options.Has(Command::kElevation)) PrintElevationMethod(method);
    return Success();
}

// Commands x, t and r on each level, before the pass's own edits (e, m, n
// and i), so that components are exported before anything changes them and
// imported ones are in place before the elevation goes in.  Keeps what they
// cost.
class LandtweakLevelHooks : public LevelHooks {
public:
    LandtweakLevelHooks(const RunOptions& options, const ImageCommandState& images)
        : options_(options), images_(images) {}

    Done BeforeEdits(TheaterLClass& level, const RunContext& run) override {
        if (options_.Has(Command::kExport)) amount_ += ExportSelectedComponents(level, options_, run);
        if (options_.Has(Command::kTargaExport)) {
            const Result<int32_t> exported = ExportLevelImage(options_, images_, level, run);
            if (!exported.Ok()) return exported.Failure();
            amount_ += exported.Value();
        }
        if (options_.Has(Command::kImport)) amount_ += ImportSelectedComponents(level, options_, run);
        return Success();
    }

    int32_t Amount() const { return amount_; }

private:
    const RunOptions& options_;
    const ImageCommandState& images_;
    int32_t amount_ = 0;
};

// The pass over the selected levels, in ascending order, with what the
// preparation left switched on.
LevelPassRequest PassFor(const RunOptions& options, int16_t method, const PreparedInputs& inputs,
                         LevelHooks& hooks) {
    LevelPassRequest request;
    request.terrainFolder = *options.terrainDir;
    for (int lod = 0; lod < kLevelCount; ++lod) {
        if (options.lods[static_cast<size_t>(lod)]) request.levels.push_back(lod);
    }
    request.start = LevelStart::kLoad;
    if (options.Has(Command::kElevation)) {
        request.elevation = ElevationInput{inputs.heights.grid.values, inputs.heights.grid.width, method};
    }
    if (options.Has(Command::kMea)) request.mea = MeaOutput{kMeaBorderPlain, MeaFilePath(*options.terrainDir)};
    if (options.Has(Command::kNormals)) request.normalsMaximumPhi = options.maximumPhi;
    if (options.Has(Command::kTargaImport)) {
        const TGAImageClass& image = inputs.images.importImage;
        request.palette = PaletteInput{image.pixels, image.width, PaletteFit::kScaledWidth, 0};
    }
    request.hooks = &hooks;
    request.save = LevelSaveRule::kWhenModified;
    request.onSaveFailure = SaveFailure::kCountAndGoOn;
    request.overlapSaves = true;
    return request;
}

}  // namespace

CommandsResult RunCommands(RunOptions& options, int16_t method, const RunContext& run, int32_t problemsBeforeRun) {
    // Landtweak's words in front of the run's reporter, and the count of
    // what went wrong in front of them.
    RunLoopReporter shown(run.reporter);
    ProblemTally tally(&shown);
    RunContext loop = run;
    loop.reporter = &tally;

    PreparedInputs inputs;
    int32_t stepAmounts = 0;
    if (const Done prepared = Prepare(options, method, inputs, loop, stepAmounts); !prepared.Ok()) {
        LevelPassEnd stopped;
        stopped.stoppedBy = prepared.Failure();
        return {LandtweakErrorNumber(tally, stopped, stepAmounts, problemsBeforeRun), true};
    }

    LandtweakLevelHooks hooks(options, inputs.images);
    const LevelPassEnd end = RunLevelPass(PassFor(options, method, inputs, hooks), loop);
    stepAmounts += hooks.Amount();
    // The palette goes into Theater.map only after every level is saved.
    if (!end.stoppedBy && options.Has(Command::kTargaImport)) {
        inputs.images.levelsImported = end.levelsSavedWithPalette;
        stepAmounts += FinishTargaImport(options, inputs.images, loop);
    }
    return {LandtweakErrorNumber(tally, end, stepAmounts, problemsBeforeRun), end.stoppedBy.has_value()};
}

}  // namespace kestrel::landtweak
