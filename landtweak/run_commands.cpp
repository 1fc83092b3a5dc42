#include "landtweak/run_commands.h"

#include <string>

#include "console/console.h"
#include "core/file_system.h"
#include "core/theater_level.h"
#include "landtweak/component_files.h"
#include "landtweak/elevation_commands.h"
#include "landtweak/image_commands.h"

namespace kestrel::landtweak {
namespace {

constexpr int32_t kLevelDamaged = 256;
constexpr int32_t kLevelNotSaved = 256;

}  // namespace

int32_t RunCommands(RunOptions& options, int16_t method) {
    int32_t errorNumber = 0;
    const std::string& terrainDir = *options.terrainDir;

    // Preparation, each step only when its command is set.
    ImageCommandState images;  // theater palette and import image, kept for the whole run
    if (options.Has(Command::kTargaExport)) PrepareTargaExport(options, images);
    HeightCommandState heights;  // the raw elevation grid, kept for the whole run
    if (options.Has(Command::kElevation)) {
        const PreparationResult prepared = PrepareElevation(options, heights);
        if (prepared.returnAtOnce) return *prepared.returnAtOnce;
        errorNumber += prepared.amount;
    }
    if (options.Has(Command::kTargaImport)) {
        if (const auto stop = PrepareTargaImport(options, images, errorNumber)) return *stop;
    }
    if (options.Has(Command::kNormals)) ReportMaximumPhi(options.maximumPhi);
    if (options.Has(Command::kElevation)) ReportElevationMethod(method);

    for (int lod = 0; lod < kLevelCount; ++lod) {
        if (!options.lods[lod]) continue;
        TheaterLClass level;
        level.lod = lod;
        PrintColored(kAttrDefault, "\n");
        level.lFilePath = JoinPath(terrainDir, "Theater.L" + std::to_string(lod));
        level.oFilePath = JoinPath(terrainDir, "Theater.O" + std::to_string(lod));

        PrintColored(kAttrHeading, "*Reading L%d file...\n", lod);
        std::string damage;
        if (const int code = level.Load(damage); code == kLoadDamaged) {
            // Never worked on, so never saved: its files stay as they are.
            PrintColored(kAttrError, "*ERROR: L%d cannot be used: %s.\n", lod, damage.c_str());
            PrintColored(kAttrWarning, "*Skipping L%d file; its files are left as they were.\n", lod);
            errorNumber += kLevelDamaged;
            continue;
        } else if (code != 0) {
            PrintColored(kAttrError, "*ERROR: Failed to allocate memory.\nClose all open programs and try again.\n");
            return code;
        }
        PrintColored(kAttrHeading, "*Processing  L%d file (MapWidth:%d)\n", lod, level.mapWidth);

        // Commands in their fixed order.
        if (options.Has(Command::kExport)) errorNumber += ExportSelectedComponents(level, options);
        if (options.Has(Command::kTargaExport)) {
            if (const auto stop = ExportLevelImage(options, images, level, errorNumber)) return *stop;
        }
        if (options.Has(Command::kImport)) errorNumber += ImportSelectedComponents(level, options);
        if (options.Has(Command::kElevation)) errorNumber += ApplyElevationStep(level, heights, method);
        if (options.Has(Command::kMea) && lod == 0) errorNumber += WriteMeaStep(level, terrainDir);
        if (options.Has(Command::kNormals)) errorNumber += ComputeNormalsStep(level, options.maximumPhi);
        const bool imageImported = options.Has(Command::kTargaImport) && ImportLevelImage(images, level, errorNumber);

        if (level.modified) {
            PrintColored(kAttrHeading, "*Saving L%d file...\n", lod);
            if (level.Save() != 0) {
                // The old files stay as they were; the run goes on.
                ReportWriteFailure(level.lFilePath);
                errorNumber += kLevelNotSaved;
            } else if (imageImported) {
                images.levelsImported += 1;
            }
        }
    }

    if (options.Has(Command::kTargaImport)) FinishTargaImport(options, images, errorNumber);
    return errorNumber;
}

}  // namespace kestrel::landtweak
