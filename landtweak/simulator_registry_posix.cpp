/*
 * Answers the installation folder and the theater name from a Wine prefix's system.reg. The first
 * query reads the whole file and keeps its text together with the key path that was found; later
 * queries search that kept text. Without a prefix, a file that can be read or either key, both
 * queries give nothing.
 */
#include "landtweak/simulator_registry.h"

#include <cstdint>
#include <vector>

#include "core/file_system.h"
#include "landtweak/wine_registry.h"
#include "os/read_only_file.h"

namespace kestrel::landtweak {
namespace {

// Wine's system.reg is a few megabytes; far more is not a registry.
constexpr int64_t kLargestRegistryFile = int64_t{256} << 20;

}  // namespace

// The registry text and the key path under which the key was found.
struct SimulatorRegistry::Key {
    std::string prefix;
    std::string registry;
    std::string keyPath;

    std::optional<std::string> Value(const char* name) const {
        std::optional<std::string> value = FindRegistryString(registry, keyPath, name);
        if (value && value->size() > kRegistryValueLength) return std::nullopt;
        return value;
    }
};

SimulatorRegistry::SimulatorRegistry(std::optional<std::string> winePrefix) : winePrefix_(std::move(winePrefix)) {}
SimulatorRegistry::~SimulatorRegistry() = default;

SimulatorRegistry::Key* SimulatorRegistry::OpenedKey() {
    if (opened_) return key_.get();
    // Set before the attempt, so a failure is remembered too and the file is not read again.
    opened_ = true;
    const std::optional<std::string>& prefix = winePrefix_;
    if (!prefix) return nullptr;
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(ResolvePath(JoinPath(*prefix, "system.reg")), bytes, kLargestRegistryFile)) return nullptr;
    std::string registry(bytes.begin(), bytes.end());
    // The first path present wins, even if a value asked for later stands only under the other
    // one.
    for (const char* path : {kKestrelKey, kKestrelKey32}) {
        if (HasRegistryKey(registry, path)) {
            // The text is moved out here, so the loop must end at once.
            key_ = std::make_unique<Key>(Key{*prefix, std::move(registry), path});
            break;
        }
    }
    return key_.get();
}

std::optional<std::string> SimulatorRegistry::InstallFolder() {
    const Key* key = OpenedKey();
    if (key == nullptr) return std::nullopt;
    const std::optional<std::string> windowsPath = key->Value("baseDir");
    if (!windowsPath) return std::nullopt;
    return MapWindowsPath(key->prefix, *windowsPath);
}

std::optional<std::string> SimulatorRegistry::CurrentTheater() {
    const Key* key = OpenedKey();
    return key == nullptr ? std::nullopt : key->Value("curTheater");
}

}  // namespace kestrel::landtweak
