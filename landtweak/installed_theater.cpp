#include "landtweak/installed_theater.h"

#include <cstdlib>

#include "core/file_system.h"
#include "core/theater_files.h"
#include "landtweak/simulator_registry.h"

namespace kestrel::landtweak {
namespace {

std::string g_installFolder;
TheaterTable g_theaterTable;

std::optional<std::string> Variable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::string(value);
}

}  // namespace

const std::string& InstallFolder() { return g_installFolder; }
const TheaterTable& InstalledTheaters() { return g_theaterTable; }

std::optional<TheaterRecord> FindInstalledTheater() {
    // Each lookup starts afresh, so that a second lookup in one process sees
    // only the installation it finds.
    g_installFolder.clear();
    g_theaterTable.clear();

    SimulatorRegistry registry;  // opened only when a value is not in the environment
    std::optional<std::string> baseDir = Variable(kBaseDirVariable);
    if (!baseDir) baseDir = registry.InstallFolder();
    if (!baseDir) return std::nullopt;
    if (baseDir->size() > kRegistryValueLength) return std::nullopt;
    g_installFolder = ResolvePath(*baseDir);

    ReadTheaterList(g_installFolder, g_theaterTable);

    std::optional<std::string> name = Variable(kCurrentTheaterVariable);
    if (!name) name = registry.CurrentTheater();
    return FindTheaterByName(g_theaterTable, name.value_or(std::string()));
}

bool FindInstalledTheater(std::string& terrainDir) {
    const std::optional<TheaterRecord> theater = FindInstalledTheater();
    if (!theater) return false;
    const std::string theaterFolder = JoinPath(g_installFolder, ToNativeSeparators(theater->terraindir));
    terrainDir = ResolvePath(TerrainFolderOf(theaterFolder));
    return true;
}

}  // namespace kestrel::landtweak
