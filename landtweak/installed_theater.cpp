/*
 * Turns the environment's hints, with the registry as fallback, into a theater record and then
 * into its terrain folder. Each lookup refills two process-wide variables that the accessors
 * return by reference, so a later lookup changes what earlier callers still hold. The folder
 * overload builds its path from g_installFolder, which the record overload must have set first.
 */
#include "landtweak/installed_theater.h"

#include "console/environment.h"
#include "core/file_system.h"
#include "core/theater_files.h"
#include "landtweak/simulator_registry.h"

namespace kestrel::landtweak {
namespace {

std::string g_installFolder;
TheaterTable g_theaterTable;

}  // namespace

InstallationHints ReadInstallationHints() {
    InstallationHints hints;
    hints.baseDir = EnvironmentVariable(kBaseDirVariable);
    hints.currentTheater = EnvironmentVariable(kCurrentTheaterVariable);
    hints.winePrefix = EnvironmentVariable("WINEPREFIX");
    // With neither variable set, winePrefix stays empty; HOME=/home/user gives /home/user/.wine.
    if (!hints.winePrefix) {
        if (const std::optional<std::string> home = EnvironmentVariable("HOME")) hints.winePrefix = *home + "/.wine";
    }
    return hints;
}

const std::string& InstallFolder() { return g_installFolder; }
const TheaterTable& InstalledTheaters() { return g_theaterTable; }

std::optional<TheaterRecord> FindInstalledTheater(const InstallationHints& hints) {
    // Each lookup starts afresh, so that a second lookup in one process sees
    // only the installation it finds.
    g_installFolder.clear();
    g_theaterTable.clear();

    SimulatorRegistry registry(hints.winePrefix);  // opened only when a value is not in the environment
    std::optional<std::string> baseDir = hints.baseDir;
    if (!baseDir) baseDir = registry.InstallFolder();
    if (!baseDir) return std::nullopt;
    // Tested before anything is stored, so an overlong folder from either source leaves both
    // globals empty.
    if (baseDir->size() > kRegistryValueLength) return std::nullopt;
    g_installFolder = ResolvePath(*baseDir);

    ReadTheaterList(g_installFolder, g_theaterTable);

    std::optional<std::string> name = hints.currentTheater;
    // A name found nowhere is looked up as an empty string; g_installFolder stays set even when no
    // theater matches.
    if (!name) name = registry.CurrentTheater();
    return FindTheaterByName(g_theaterTable, name.value_or(std::string()));
}

bool FindInstalledTheater(const InstallationHints& hints, std::string& terrainDir) {
    const std::optional<TheaterRecord> theater = FindInstalledTheater(hints);
    // On failure the caller's terrainDir is left untouched.
    if (!theater) return false;
    const std::string theaterFolder = JoinPath(g_installFolder, ToNativeSeparators(theater->terraindir));
    terrainDir = ResolvePath(TerrainFolderOf(theaterFolder));
    return true;
}

}  // namespace kestrel::landtweak
