#include "landport/landport_main.h"

#include <cstdio>

#include <gdal.h>

#include "console/environment.h"
#include "landport/command_line.h"
#include "landport/component_vrt.h"
#include "landport/console_output.h"
#include "landport/elevation_export.h"
#include "landport/elevation_import.h"
#include "landport/exit_status.h"
#include "landport/fartiles_export.h"
#include "landport/image_export.h"
#include "landport/image_import.h"
#include "landport/theater_info.h"
#include "os/program_arguments.h"

namespace kestrel::landport {

int RunLandport(const std::vector<std::string>& arguments) {
    LandportOptions options;
    std::string error;
    if (!ParseLandportArguments(arguments, options, error)) {
        ConsoleOutput(false).Error(error);
        return kExitUsage;
    }
    if (options.version) {
        std::printf("landport %s (GDAL %s)\n", KESTREL_VERSION, GDALVersionInfo("RELEASE_NAME"));
        return kExitDone;
    }
    if (options.help) {
        std::fputs(HelpText(options.command).c_str(), stdout);
        return kExitDone;
    }
    const ConsoleOutput console(options.quiet);
    // The environment is read here once and handed to the command.
    const RunEnvironment environment = ReadRunEnvironment();
    switch (options.command) {
        case Subcommand::kInfo: return PrintTheaterInfo(options, console, environment);
        case Subcommand::kElevationImport: return ImportElevation(options, console, environment);
        case Subcommand::kElevationExport: return ExportElevation(options, console, environment);
        case Subcommand::kElevationVrt: return WriteComponentVrt(options, console, environment);
        case Subcommand::kImageExport: return ExportPaletteImage(options, console, environment);
        case Subcommand::kImageImport: return ImportPaletteImage(options, console, environment);
        case Subcommand::kFartilesExport: return ExportFartiles(options, console, environment);
        case Subcommand::kNone: break;
    }
    return kExitUsage;
}

int LandportMain(int argc, char** argv) { return RunLandport(ProgramArguments(argc, argv)); }

}  // namespace kestrel::landport
