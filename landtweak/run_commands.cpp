#include "landtweak/run_commands.h"

#include <memory>
#include <new>
#include <string>

#include "core/console.h"
#include "core/file_system.h"
#include "core/theater_level.h"

namespace kestrel::landtweak {

int32_t RunCommands(RunOptions& options, int16_t method) {
    (void)method;
    int32_t errorNumber = 0;
    const std::string& terrainDir = *options.terrainDir;

    // Preparation, each step only when its command is set.
    // [prepare t] read the theater palette
    // [prepare e] read the elevation grid
    // [prepare i] load the import image
    // [prepare n] report the maximum phi
    // [prepare e method] report the elevation method

    for (int lod = 0; lod < kLevelCount; ++lod) {
        if (!options.lods[lod]) continue;
        TheaterLClass level;
        level.lod = lod;
        PrintColored(kAttrDefault, "\n");
        level.lFilePath = JoinPath(terrainDir, "Theater.L" + std::to_string(lod));
        level.oFilePath = JoinPath(terrainDir, "Theater.O" + std::to_string(lod));

        PrintColored(kAttrHeading, "*Reading L%d file...\n", lod);
        if (const int code = level.Load(); code != 0) {
            PrintColored(kAttrError, "*ERROR: Failed to allocate memory.\nClose all open programs and try again.\n");
            return code;
        }
        PrintColored(kAttrHeading, "*Processing  L%d file (MapWidth:%d)\n", lod, level.mapWidth);

        // Commands in their fixed order.
        // [lod x] export the selected components
        // [lod t] export the palette-offset image
        // [lod r] import the selected components
        // [lod e] apply the elevation grid
        // [lod m] level 0 only: compute and write THEATER.MEA
        // [lod n] recompute the normals
        // [lod i] import the palette-offset image

        if (level.modified) {
            PrintColored(kAttrHeading, "*Saving L%d file...\n", lod);
            if (level.Save() != 0) {
                // The old files stay as they were; the run goes on.
                PrintColored(kAttrWarning, "*Could not write to \"%s\"\n", level.lFilePath.c_str());
                errorNumber += 256;
            }
        }
    }

    // [finish i] write the import image's palette into Theater.map
    return errorNumber;
}

}  // namespace kestrel::landtweak
