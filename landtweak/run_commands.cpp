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
#include "core/level_saves.h"

namespace kestrel::landtweak {

namespace {

// One run of the commands: the error number so far, the state the commands
// keep for the whole run, and the saves still going on.
class CommandRun {
public:
    CommandRun(RunOptions& options, int16_t method, const RunContext& run)
        : options_(options), method_(method), terrainDir_(*options.terrainDir), saves_(run), run_(saves_.Run()) {}

    // The preparation, each step only when its command is set; false when
    // the run must end with stop_ alone.
    bool Prepare() {
        if (options_.Has(Command::kTargaExport)) PrepareTargaExport(options_, images_, run_);
        if (options_.Has(Command::kElevation) && !Take(PrepareElevation(options_, heights_))) return false;
        if (options_.Has(Command::kTargaImport) && !Take(PrepareTargaImport(options_, images_))) return false;
        if (options_.Has(Command::kNormals)) PrintMaximumPhi(options_.maximumPhi);
        if (options_.Has(Command::kElevation)) PrintElevationMethod(method_);
        return true;
    }

    // Reads the level, runs the commands on it in their fixed order and
    // hands it to the saves when it changed; false when the run must end
    // (with stop_ set).
    bool RunLevel(int lod) {
        auto levelOwner = std::make_unique<TheaterLClass>();
        TheaterLClass& level = *levelOwner;
        level.lod = lod;
        PrintColored(kAttrDefault, "\n");
        level.lFilePath = LevelFilePath(terrainDir_, lod);
        level.oFilePath = OffsetFilePath(terrainDir_, lod);

        PrintColored(kAttrHeading, "*Reading L%d file...\n", lod);
        std::string damage;
        if (const int code = LoadLevel(level, damage); code == kLoadDamaged) {
            // Never worked on, so never saved: its files stay as they are.
            PrintColored(kAttrError, "*ERROR: L%d cannot be used: %s.\n", lod, damage.c_str());
            PrintColored(kAttrWarning, "*Skipping L%d file; its files are left as they were.\n", lod);
            errorNumber_ += kOneProblem;
            return true;
        } else if (code != 0) {
            SettleSaves();
            PrintAllocationFailure();
            stop_ = code;
            return false;
        }
        PrintColored(kAttrHeading, "*Processing  L%d file (MapWidth:%d)\n", lod, level.mapWidth);

        if (options_.Has(Command::kExport)) Take(ExportSelectedComponents(level, options_, run_));
        if (options_.Has(Command::kTargaExport) && !Take(ExportLevelImage(options_, images_, level, run_))) {
            SettleSaves();
            return false;
        }
        if (options_.Has(Command::kImport)) Take(ImportSelectedComponents(level, options_));
        if (options_.Has(Command::kElevation)) Take(ApplyElevationStep(level, heights_, method_, run_));
        if (options_.Has(Command::kMea) && lod == 0) Take(WriteMeaStep(level, terrainDir_, run_));
        if (options_.Has(Command::kNormals)) Take(ComputeNormalsStep(level, options_.maximumPhi, run_));
        bool imageImported = false;
        if (options_.Has(Command::kTargaImport)) {
            const StepResult imported = ImportLevelImage(images_, level, run_);
            imageImported = imported.amount == 0;
            Take(imported);
        }

        if (level.modified) {
            PrintColored(kAttrHeading, "*Saving L%d file...\n", lod);
            saves_.Save(std::move(levelOwner), imageImported);
        }
        return true;
    }

    // After the last level: the saves end, then the palette of an imported
    // image is written.
    CommandsResult Finish() {
        SettleSaves();
        if (options_.Has(Command::kTargaImport)) Take(FinishTargaImport(options_, images_, run_));
        return {errorNumber_, false};
    }

    CommandsResult Stopped() const { return {*stop_, true}; }

private:
    // Adds the step's amount; false when the run must end with stop_ alone.
    bool Take(const StepResult& step) {
        errorNumber_ += step.amount;
        stop_ = step.stopWith;
        return !stop_;
    }

    // Every way out prints what the saves kept and counts what they came to.
    void SettleSaves() {
        const SavedLevels saved = saves_.Finish();
        errorNumber_ += saved.failed;
        images_.levelsImported += saved.imageLevels;
    }

    // While saves run, a level that finds no memory is read again once they
    // have ended and given theirs back, as it would have been read after
    // them.
    int LoadLevel(TheaterLClass& level, std::string& damage) {
        if (!saves_.Running()) return level.Load(damage, run_);
        int code = 0;
        std::vector<DeferredRecord> printed;
        {
            DeferredOutput kept;
            code = level.Load(damage, run_);
            printed = kept.Take();
        }
        if (code == 0 || code == kLoadDamaged) {
            PrintRecords(printed);
            return code;
        }
        SettleSaves();
        return level.Load(damage, run_);
    }

    RunOptions& options_;
    const int16_t method_;
    const std::string& terrainDir_;
    int32_t errorNumber_ = 0;
    std::optional<int32_t> stop_;
    ImageCommandState images_;   // theater palette and import image
    HeightCommandState heights_;  // the raw elevation grid
    // With one worker every level is saved before the next is read.
    LevelSaves saves_;
    // The run for every step here: its reports wait their turn with the
    // prints while saves run.
    const RunContext& run_;
};

}  // namespace

CommandsResult RunCommands(RunOptions& options, int16_t method, const RunContext& run) {
    CommandRun commands(options, method, run);
    if (!commands.Prepare()) return commands.Stopped();
    for (int lod = 0; lod < kLevelCount; ++lod) {
        if (options.lods[lod] && !commands.RunLevel(lod)) return commands.Stopped();
    }
    return commands.Finish();
}

}  // namespace kestrel::landtweak
