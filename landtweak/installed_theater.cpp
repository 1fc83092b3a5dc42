#include "landtweak/installed_theater.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/file_system.h"
#include "formats/read_only_file.h"
#include "landtweak/wine_registry.h"

namespace kestrel::landtweak {
namespace {

// The registry values are read into 260-byte buffers.
constexpr size_t kRegistryValueLength = 259;
// Wine's system.reg is a few megabytes; far more is not a registry.
constexpr int64_t kLargestRegistryFile = int64_t{256} << 20;

std::string g_installFolder;
TheaterTable g_theaterTable;

std::optional<std::string> Variable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::string(value);
}

// The simulator's key in the Wine prefix: the registry text and the key
// path under which it was found.
struct WineKey {
    std::string prefix;
    std::string registry;
    std::string keyPath;
};

std::optional<WineKey> OpenWineKey() {
    const std::optional<std::string> prefix = WinePrefixFolder();
    if (!prefix) return std::nullopt;
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(ResolvePath(JoinPath(*prefix, "system.reg")), bytes, kLargestRegistryFile)) return std::nullopt;
    std::string registry(bytes.begin(), bytes.end());
    for (const char* key : {kKestrelKey, kKestrelKey32}) {
        if (HasRegistryKey(registry, key)) return WineKey{*prefix, std::move(registry), key};
    }
    return std::nullopt;
}

std::optional<std::string> ReadValue(const std::optional<WineKey>& key, const char* name) {
    if (!key) return std::nullopt;
    std::optional<std::string> value = FindRegistryString(key->registry, key->keyPath, name);
    if (value && value->size() > kRegistryValueLength) return std::nullopt;  // longer than the buffer
    return value;
}

}  // namespace

const std::string& InstallFolder() { return g_installFolder; }
const TheaterTable& InstalledTheaters() { return g_theaterTable; }

std::optional<TheaterRecord> FindInstalledTheater() {
    // Each lookup starts afresh, so that a second lookup in one process sees
    // only the installation it finds.
    g_installFolder.clear();
    g_theaterTable.clear();

    std::optional<WineKey> key;
    bool keyOpened = false;
    const auto openKey = [&]() -> const std::optional<WineKey>& {
        if (!keyOpened) key = OpenWineKey();
        keyOpened = true;
        return key;
    };

    std::optional<std::string> baseDir = Variable(kBaseDirVariable);
    if (!baseDir) {
        const std::optional<std::string> windowsPath = ReadValue(openKey(), "baseDir");
        if (!windowsPath) return std::nullopt;
        baseDir = MapWindowsPath(key->prefix, *windowsPath);
        if (!baseDir) return std::nullopt;
    }
    if (baseDir->size() > kRegistryValueLength) return std::nullopt;
    g_installFolder = ResolvePath(*baseDir);

    ReadTheaterList(g_installFolder, g_theaterTable);

    std::optional<std::string> name = Variable(kCurrentTheaterVariable);
    if (!name) name = ReadValue(openKey(), "curTheater");
    return FindTheaterByName(g_theaterTable, name.value_or(std::string()));
}

bool FindInstalledTheater(std::string& terrainDir) {
    const std::optional<TheaterRecord> theater = FindInstalledTheater();
    if (!theater) return false;
    const std::string theaterFolder = JoinPath(g_installFolder, ToNativeSeparators(theater->terraindir));
    terrainDir = ResolvePath(JoinPath(theaterFolder, "terrain"));
    return true;
}

}  // namespace kestrel::landtweak
