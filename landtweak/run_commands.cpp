#include "landtweak/run_commands.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/tool_settings.h"
#include "core/error_amounts.h"
#include "core/file_system.h"
#include "core/theater_files.h"
#include "core/theater_level.h"
#include "landtweak/component_files.h"
#include "landtweak/elevation_commands.h"
#include "landtweak/image_commands.h"
#include "landtweak/level_saves.h"

namespace kestrel::landtweak {

CommandsResult RunCommands(RunOptions& options, int16_t method, const RunContext& run) {
    int32_t errorNumber = 0;
    std::optional<int32_t> stop;
    // Adds the step's amount; false when the run must end with stop alone.
    const auto take = [&errorNumber, &stop](const StepResult& step) {
        errorNumber += step.amount;
        stop = step.stopWith;
        return !stop;
    };
    const std::string& terrainDir = *options.terrainDir;

    // Preparation, each step only when its command is set.
    ImageCommandState images;  // theater palette and import image, kept for the whole run
    if (options.Has(Command::kTargaExport)) PrepareTargaExport(options, images, run);
    HeightCommandState heights;  // the raw elevation grid, kept for the whole run
    if (options.Has(Command::kElevation) && !take(PrepareElevation(options, heights))) return {*stop, true};
    if (options.Has(Command::kTargaImport) && !take(PrepareTargaImport(options, images))) return {*stop, true};
    if (options.Has(Command::kNormals)) PrintMaximumPhi(options.maximumPhi);
    if (options.Has(Command::kElevation)) PrintElevationMethod(method);

    // With one worker every level is saved before the next is read.
    LevelSaves saves(run);
    // Every way out prints what the saves kept and counts what they came to.
    const auto settleSaves = [&] {
        const SavedLevels saved = saves.Finish();
        errorNumber += saved.failed;
        images.levelsImported += saved.imageLevels;
    };
    // While saves run, a level that finds no memory is read again once they
    // have ended and given theirs back, as it would have been read after them.
    const auto loadLevel = [&](TheaterLClass& level, std::string& damage) {
        if (!saves.Running()) return level.Load(damage, run);
        int code = 0;
        std::vector<ConsoleRecord> printed;
        {
            DeferredOutput kept;
            code = level.Load(damage, run);
            printed = kept.Take();
        }
        if (code == 0 || code == kLoadDamaged) {
            PrintRecords(printed);
            return code;
        }
        settleSaves();
        return level.Load(damage, run);
    };

    for (int lod = 0; lod < kLevelCount; ++lod) {
        if (!options.lods[lod]) continue;
        auto levelOwner = std::make_unique<TheaterLClass>();
        TheaterLClass& level = *levelOwner;
        level.lod = lod;
        PrintColored(kAttrDefault, "\n");
        level.lFilePath = LevelFilePath(terrainDir, lod);
        level.oFilePath = OffsetFilePath(terrainDir, lod);

        PrintColored(kAttrHeading, "*Reading L%d file...\n", lod);
        std::string damage;
        if (const int code = loadLevel(level, damage); code == kLoadDamaged) {
            // Never worked on, so never saved: its files stay as they are.
            PrintColored(kAttrError, "*ERROR: L%d cannot be used: %s.\n", lod, damage.c_str());
            PrintColored(kAttrWarning, "*Skipping L%d file; its files are left as they were.\n", lod);
            errorNumber += kOneProblem;
            continue;
        } else if (code != 0) {
            settleSaves();
            PrintAllocationFailure();
            return {code, true};
        }
        PrintColored(kAttrHeading, "*Processing  L%d file (MapWidth:%d)\n", lod, level.mapWidth);

        // Commands in their fixed order.
        if (options.Has(Command::kExport)) take(ExportSelectedComponents(level, options, run));
        if (options.Has(Command::kTargaExport) && !take(ExportLevelImage(options, images, level, run))) {
            settleSaves();
            return {*stop, true};
        }
        if (options.Has(Command::kImport)) take(ImportSelectedComponents(level, options));
        if (options.Has(Command::kElevation)) take(ApplyElevationStep(level, heights, method, run));
        if (options.Has(Command::kMea) && lod == 0) take(WriteMeaStep(level, terrainDir, run));
        if (options.Has(Command::kNormals)) take(ComputeNormalsStep(level, options.maximumPhi, run));
        bool imageImported = false;
        if (options.Has(Command::kTargaImport)) {
            const StepResult imported = ImportLevelImage(images, level, run);
            imageImported = imported.amount == 0;
            take(imported);
        }

        if (level.modified) {
            PrintColored(kAttrHeading, "*Saving L%d file...\n", lod);
            saves.Save(std::move(levelOwner), imageImported);
        }
    }
    settleSaves();

    if (options.Has(Command::kTargaImport)) take(FinishTargaImport(options, images, run));
    return {errorNumber, false};
}

}  // namespace kestrel::landtweak
