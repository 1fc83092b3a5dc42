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
    CommandLine commandLine;
    std::string error;
    if (!ParseLandportArguments(arguments, commandLine, error)) {
        ConsoleOutput(false).Error(error);
        return kExitUsage;
    }
    const CommonOptions& common = commandLine.common;
    if (common.version) {
        std::printf("landport %s (GDAL %s)\n", KESTREL_VERSION, GDALVersionInfo("RELEASE_NAME"));
        return kExitDone;
    }
    if (common.help) {
        std::fputs(HelpText(SubcommandOf(commandLine.command)).c_str(), stdout);
        return kExitDone;
    }
    const ConsoleOutput console(common.quiet);
    // The environment is read here once and handed to the command.
    const RunEnvironment environment = ReadRunEnvironment();
    return std::visit(
        Overloaded{
            [&](const InfoOptions& options) { return PrintTheaterInfo(options, console, environment); },
            [&](const ElevationImportOptions& options) { return ImportElevation(options, console, environment); },
            [&](const ElevationExportOptions& options) { return ExportElevation(options, console, environment); },
            [&](const ComponentVrtOptions& options) { return WriteComponentVrt(options, console, environment); },
            [&](const ImageExportOptions& options) { return ExportPaletteImage(options, console, environment); },
            [&](const ImageImportOptions& options) { return ImportPaletteImage(options, console, environment); },
            [&](const FartilesExportOptions& options) { return ExportFartiles(options, console, environment); },
            [](const std::monostate&) { return kExitUsage; },
        },
        commandLine.command);
}

int LandportMain(int argc, char** argv) { return RunLandport(ProgramArguments(argc, argv)); }

}  // namespace kestrel::landport
