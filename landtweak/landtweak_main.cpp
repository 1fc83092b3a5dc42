#include "landtweak/landtweak_main.h"

#include <algorithm>
#include <string>
#include <vector>

#include "console/committed_run.h"
#include "console/console.h"
#include "console/environment.h"
#include "console/run_report.h"
#include "core/error_amounts.h"
#include "core/file_system.h"
#include "core/open_theater.h"
#include "core/theater_files.h"
#include "core/worker_pool.h"
#include "landtweak/command_line.h"
#include "landtweak/installed_theater.h"
#include "landtweak/run_commands.h"
#include "landtweak/usage.h"
#include "os/program_arguments.h"
#include "os/read_only_file.h"

namespace kestrel::landtweak {
namespace {

// The longest file names formed from each folder: "Theater.map" and
// "THEATER.MEA" in TERRAINDIR, "TheaterL0.tga" in OUT_DIR, "Theater.xx0" in
// IN_DIR, each after one separator.
constexpr size_t kLongestTerrainName = 1 + 11;
constexpr size_t kLongestOutName = 1 + 13;
constexpr size_t kLongestInName = 1 + 11;

int ErrorExit(const std::string& message) { return ExitBeforeRun("Landtweak", message); }

std::string CurrentFolder() { return RemoveTrailingSeparator(platform::CurrentFolder().value_or(".")); }

bool TooLongWith(const std::string& folder, size_t longestName) { return folder.size() + longestName > kMaxPathLength; }

// The message refusing path as an input file when it names something that
// is no file (a folder, a named pipe, a device); "" for a regular file or
// nothing at all.  Nothing is opened: a pipe is never waited on.
std::string NotAFileRefusal(const std::string& path, const char* name) {
    const FileKind kind = KindOfFile(ResolvePath(path));
    if (kind == FileKind::kMissing || kind == FileKind::kRegular) return {};
    const std::string what = kind == FileKind::kOther ? FileKindText(kind) : FileKindText(kind) + ", not a regular file";
    return std::string("ERROR: ") + name + " \"" + path + "\" is " + what + ".\n";
}

// Steps 10 and 11: a named input file, looked for in the current folder
// when it is not where it was named.  Returns "" when it is found, else the
// message that ends the run.
std::string FindInputFile(std::optional<std::string>& file, const char* name, const std::string& currentFolder) {
    const std::string notFound = std::string("ERROR: ") + name + " was not specified or couldn't be found.\n";
    if (!file) return notFound;
    if (std::string refusal = NotAFileRefusal(*file, name); !refusal.empty()) return refusal;
    if (!FileExists(*file)) {
        PrintColored(kAttrWarning, "The %s specified could not be found. Checking current folder.\n", name);
        const std::string candidate = JoinPath(currentFolder, *file);
        const bool fits = candidate.size() <= kMaxPathLength;
        if (std::string refusal = fits ? NotAFileRefusal(candidate, name) : ""; !refusal.empty()) return refusal;
        if (fits && FileExists(candidate)) {
            PrintColored(kAttrDone, "Found it in current folder.\n");
            file = candidate;
        } else {
            PrintColored(kAttrWarning, "No luck finding it...\n");
            file.reset();
            return notFound;
        }
    }
    PrintColored(kAttrDone, "%s: \"%s\"\n", name, file->c_str());
    return {};
}

// Steps 8 and 9: an input or output folder, the current folder by default.
void ResolveFolder(std::optional<std::string>& folder, const char* name, const std::string& currentFolder) {
    if (folder) {
        PrintColored(kAttrDone, "%s: \"%s\"\n", name, folder->c_str());
    } else {
        PrintColored(kAttrWarning, "%s was not specified. Using current folder for %s.\n", name, name);
        folder = currentFolder;
    }
    folder = RemoveTrailingSeparator(*folder);
}

// The folders and files the commands name, made absolute against the
// current folder and checked; the refusal to print, or "" when all serve.
std::string ResolveCommandPaths(RunOptions& options, const std::string& currentFolder) {
    if (options.Has(Command::kImport)) {
        ResolveFolder(options.inDir, "IN_DIR", currentFolder);
        if (TooLongWith(*options.inDir, kLongestInName)) {
            return "ERROR: The file names formed from IN_DIR would be longer than 259 characters.\n";
        }
    }
    if (options.Has(Command::kExport) || options.Has(Command::kTargaExport)) {
        ResolveFolder(options.outDir, "OUT_DIR", currentFolder);
        if (TooLongWith(*options.outDir, kLongestOutName)) {
            return "ERROR: The file names formed from OUT_DIR would be longer than 259 characters.\n";
        }
    }
    if (options.Has(Command::kElevation)) {
        if (std::string refusal = FindInputFile(options.elvFile, "ELV_FILE", currentFolder); !refusal.empty()) {
            return refusal;
        }
    }
    if (options.Has(Command::kTargaImport)) {
        if (std::string refusal = FindInputFile(options.tgaFile, "TGA_FILE", currentFolder); !refusal.empty()) {
            return refusal;
        }
    }
    return {};
}

// No component or level named means all of them; MEA alone works on level
// 0 only; a level whose pair of files is not there is left out, with a line
// saying so.
void SelectComponentsAndLevels(RunOptions& options, const OpenedTheater& theater) {
    bool anyComponent = false;
    for (const bool on : options.components) anyComponent = anyComponent || on;
    if (!anyComponent) options.components.fill(true);

    bool anyLod = false;
    for (const bool on : options.lods) anyLod = anyLod || on;
    if (!anyLod) options.lods.fill(true);
    const bool onlyMea = options.Has(Command::kMea) && !options.Has(Command::kElevation) &&
                         !options.Has(Command::kExport) && !options.Has(Command::kImport) &&
                         !options.Has(Command::kNormals) && !options.Has(Command::kTargaImport) &&
                         !options.Has(Command::kTargaExport);
    if (onlyMea) {
        options.lods.fill(false);
        options.lods[0] = true;
    }

    for (int lod = 0; lod < kLevelCount; ++lod) {
        if (!options.lods[lod]) continue;
        // A pair that is there but is no level (a folder, a pipe, an offset
        // file of no level's size) is not missing: the run loop refuses it
        // with the reason.
        const LevelFiles files = theater.levels[static_cast<size_t>(lod)].files;
        if (files == LevelFiles::kNone || files == LevelFiles::kOnlyOffsetFile) {
            PrintColored(kAttrWarning, "File Theater.L%d wasn't found. This LOD will be excluded.", lod);
            options.lods[lod] = false;
        } else if (files == LevelFiles::kOnlyLevelFile) {
            PrintColored(kAttrWarning, "File Theater.o%d wasn't found. This LOD will be excluded.", lod);
            options.lods[lod] = false;
        }
    }
}

// A run that finds none of the levels it was asked for has failed: it costs
// one problem.  Given a theater's folder in place of its terrain folder (one
// that holds terrain/, in any case), the line says where that is.  Returns
// the cost.
int32_t FailWithoutLevels(const RunOptions& options) {
    if (std::any_of(options.lods.begin(), options.lods.end(), [](bool on) { return on; })) return 0;
    const std::string terrainFolder = ResolvePath(TerrainFolderOf(*options.terrainDir));
    if (KindOfFile(terrainFolder) == FileKind::kFolder) {
        PrintColored(kAttrError, "\nNo LOD was found in TERRAINDIR. The terrain folder seems to be \"%s\".",
                     terrainFolder.c_str());
    }
    return kOneProblem;
}

// Without a Theater.map (or with something there that is no file) the image
// commands are dropped and the others go on, but the run is no success: it
// costs what a file that cannot be read costs, once.  Returns that cost.
int32_t DropImageCommandsWithoutMap(RunOptions& options) {
    if (!options.Has(Command::kTargaImport) && !options.Has(Command::kTargaExport)) return 0;
    if (FileExists(TheaterMapPath(*options.terrainDir))) return 0;
    PrintColored(kAttrError, "File Theater.map wasn't found. Cannot perform TARGA related tasks.");
    options.Set(Command::kTargaImport, false);
    options.Set(Command::kTargaExport, false);
    return kOneProblem;
}

}  // namespace

int RunLandtweak(const std::vector<std::string>& arguments) {
    PrintColored(kAttrHeading, "\nLandtweak v%d.%d.%d%s by Maelor.\n", 0, 1, 0, "b");
    if (arguments.empty()) {
        PrintColored(kAttrHeading, "Performs various functions to Kestrel 4 terrain files.\n");
        PrintColored(kAttrHeading, "Type \"Landtweak.exe ?\" for more info.\n\n");
        PauseForKey(kAttrWarning);
        return 0;
    }

    RunOptions options = ParseArguments(arguments);
    if (options.help) {
        PrintUsage();
        return 0;
    }
    if (!options.AnyCommand()) return ErrorExit("ERROR: No command was specified.\n");
    if (const std::string name = FindOverlongValue(options); !name.empty()) {
        return ErrorExit("ERROR: The " + name + " given is longer than 259 characters.\n");
    }

    const std::string currentFolder = CurrentFolder();

    if (!options.terrainDir) {
        std::string found;
        if (!FindInstalledTheater(ReadInstallationHints(), found)) {
            return ErrorExit("ERROR: TERRAINDIR was not specified and Kestrel doesn't seem to be installed.\n");
        }
        options.terrainDir = found;
    }
    options.terrainDir = RemoveTrailingSeparator(*options.terrainDir);
    PrintColored(kAttrDone, "TERRAINDIR: \"%s\"\n", options.terrainDir->c_str());
    if (TooLongWith(*options.terrainDir, kLongestTerrainName)) {
        return ErrorExit("ERROR: The file names formed from TERRAINDIR would be longer than 259 characters.\n");
    }
    // What the run depends on: its workers, the console for the terrain
    // core's messages and progress, the flushing policy, and the commit
    // through which every file it rewrites replaces its old one only at the
    // end, all together (an interrupted earlier run is finished or undone
    // first).
    const RunEnvironment environment = ReadRunEnvironment();
    WorkerPool workers(environment.workers);
    ConsoleReporter reporter;
    CommittedRun committed(RunContext{&workers, &reporter, nullptr, environment.flushToDisk});
    const RunStart start = committed.Begin(ResolvePath(*options.terrainDir));
    PrintLines(RunStartLines(start));
    if (const int32_t stop = RunStartAmount(start)) return FinishRun(stop);
    const RunContext& run = committed.Context();

    if (const std::string refusal = ResolveCommandPaths(options, currentFolder); !refusal.empty()) {
        return ErrorExit(refusal);
    }
    SelectComponentsAndLevels(options, OpenTheater(TerrainFolderAsGiven(*options.terrainDir)));
    const int32_t problemsBeforeRun = FailWithoutLevels(options) + DropImageCommandsWithoutMap(options);

    if (options.Has(Command::kNormals)) options.maximumPhi = ClampMaximumPhi(options.maximumPhi);

    const CommandsResult result = RunCommands(options, options.elevationMethod, run, problemsBeforeRun);
    // A run that stopped before its last level replaces nothing: the levels
    // saved so far would not match the others.
    if (result.stoppedEarly) committed.GiveUp();
    const RunEnd end = committed.Finish();
    PrintLines(RunEndLines(end));
    return FinishRun(result.errorNumber + RunEndAmount(end, result.errorNumber));
}

int LandtweakMain(int argc, char** argv) { return RunLandtweak(ProgramArguments(argc, argv)); }

}  // namespace kestrel::landtweak
