#include "landsmith/landsmith_main.h"

#include "console/console.h"
#include "console/environment.h"
#include "console/run_report.h"
#include "core/file_system.h"
#include "core/worker_pool.h"
#include "landsmith/command_line.h"
#include "landsmith/master_fartiles.h"
#include "landsmith/rebuild_terrain.h"
#include "landsmith/run_commit.h"
#include "landsmith/usage.h"
#include "os/program_arguments.h"

namespace kestrel::landsmith {
namespace {

// For refusals made before the workers and the run context exist; the caller returns the result as
// the exit status.
int ErrorExit(const std::string& message) { return ExitBeforeRun("Landsmith", message); }

// The format must hold exactly one %s, since the value is passed on as a C string.
void Echo(const char* format, const std::string& value) { PrintColored(kAttrDone, format, value.c_str()); }

int32_t RunModeC(const LandsmithOptions& options, const RunContext& context) {
    const std::string folder = RemoveTrailingSeparator(*options.folder);
    Echo("DDS Folder: \"%s\"\n", folder);
    Echo("Texture.bin file: \"%s\"\n", *options.secondFile);
    Echo("Output Fartiles Master File: \"%s\"\n", *options.dayFile);
    Echo("Output Night Fartiles Master File: \"%s\"\n", *options.nightFile);
    // The day and night files replace their old ones together, or neither
    // does: one journal, in the folder that holds them both.
    CommittedRun committed(context);
    const std::string dayFolder = FolderOf(ResolvePath(*options.dayFile));
    const std::string journalFolder = CommonFolder(dayFolder, FolderOf(ResolvePath(*options.nightFile)));
    if (const int32_t error = BeginCommitted(committed, journalFolder.empty() ? dayFolder : journalFolder)) {
        return error;
    }
    const int32_t error = BuildMasterFartiles(*options.secondFile, folder, *options.dayFile, *options.nightFile,
                                              options.farTileSize, committed.Context());
    if (error != 0) committed.GiveUp();
    return error + FinishCommitted(committed, error);
}

// Needs all six file and folder settings to be present, which buildComplete has established.
int32_t RunBuild(const LandsmithOptions& options, const RunContext& run) {
    RebuildRequest request;
    request.terrainFolder = RemoveTrailingSeparator(*options.folder);
    request.tileOffsetFile = *options.tileOffsetFile;
    request.elevationFile = *options.secondFile;
    request.tgaFile = *options.tgaFile;
    request.dayMasterFile = *options.dayFile;
    request.nightMasterFile = *options.nightFile;
    Echo("Terrain Path: \"%s\"\n", request.terrainFolder);
    Echo("Offset file: \"%s\"\n", request.tileOffsetFile);
    Echo("ELV_FILE: \"%s\"\n", request.elevationFile);
    Echo("TGA_FILE: \"%s\"\n", request.tgaFile);
    Echo("Fartiles Master File: \"%s\"\n", request.dayMasterFile);
    Echo("Night Fartiles Master File: \"%s\"\n", request.nightMasterFile);
    request.elevationMethod = options.elevationMethod;
    request.maximumNormalAngle = ClampMaximumPhi(options.maximumNormalAngle);
    request.farTileSize = options.farTileSize;
    request.writeTestTiles = options.writeTestTiles;
    return RebuildTerrain(request, run);
}

}  // namespace

// With no arguments it prints a short banner and waits for a key; with the help switch it prints
// the usage. Both count as success and return 0.
int RunLandsmith(const std::vector<std::string>& arguments) {
    PrintColored(kAttrHeading, "\nLandsmith v%d.%d.%d%s by Maelor.\n", 0, 1, 0, "b");
    if (arguments.empty()) {
        PrintColored(kAttrHeading, "Rebuilds all Kestrel 4 terrain files.\n");
        PrintColored(kAttrHeading, "Type \"Landsmith.exe ?\" for more info.\n\n");
        PauseForKey(kAttrWarning);
        return 0;
    }

    const LandsmithOptions options = ParseArguments(arguments);
    if (options.help) {
        PrintUsage();
        return 0;
    }

    // The rebuild needs these four values and two more, so a command line that suffices for mode
    // "c" can still be refused for a build.
    const bool modeCComplete = options.secondFile && options.folder && options.dayFile && options.nightFile;
    const bool buildComplete = modeCComplete && options.tileOffsetFile && options.tgaFile;
    // A refused command line, like every failure, must not leave with status 0.
    if (options.modeC ? !modeCComplete : !buildComplete) return ErrorExit("ERROR: Not enough arguments.\n");

    // An empty name means that no value is too long; otherwise the name also selects which length
    // limit the message quotes.
    if (const std::string name = FindOverlongValue(options); !name.empty()) {
        return ErrorExit("ERROR: The " + name + " given is longer than the tool accepts (" +
                         (name == "MAX_NORMAL_ANGLE" || name == "far-tile size" ? std::string("9 characters")
                                                                                 : std::string("259 characters")) +
                         ").\n");
    }
    if (!IsValidFarTileSize(options.farTileSize)) {
        return ErrorExit("ERROR: The far-tile size must be a positive multiple of 4; " +
                         std::to_string(options.farTileSize) + " was given.\n");
    }

    // What the run depends on: its workers, the console for the terrain
    // core's messages and progress, and the flushing policy.
    const RunEnvironment environment = ReadRunEnvironment();
    // The context holds plain pointers to the pool and the reporter, so both are locals here that
    // outlive the run.
    WorkerPool workers(environment.workers);
    ConsoleReporter reporter;
    const RunContext run{&workers, &reporter, nullptr, environment.flushToDisk};
    return FinishRun(options.modeC ? RunModeC(options, run) : RunBuild(options, run));
}

int LandsmithMain(int argc, char** argv) { return RunLandsmith(ProgramArguments(argc, argv)); }

}  // namespace kestrel::landsmith
