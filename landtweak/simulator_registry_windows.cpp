#include "landtweak/simulator_registry.h"

#include <windows.h>

#include "os/windows_text.h"

namespace kestrel::landtweak {

// The open key; the registry is only ever read.
struct SimulatorRegistry::Key {
    HKEY handle = nullptr;
    ~Key() {
        if (handle != nullptr) RegCloseKey(handle);
    }

    std::optional<std::string> Value(const char* name) const {
        char buffer[kRegistryValueLength + 1] = {};
        DWORD type = 0;
        DWORD size = sizeof buffer;
        if (RegQueryValueExA(handle, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS ||
            (type != REG_SZ && type != REG_EXPAND_SZ)) {
            return std::nullopt;
        }
        buffer[sizeof buffer - 1] = '\0';
        // Paths are UTF-8 everywhere else; "C:\\Users\\Zoë" comes in the
        // ANSI code page.
        return Utf8FromAnsiCodePage(buffer);
    }
};

SimulatorRegistry::SimulatorRegistry(std::optional<std::string> winePrefix) : winePrefix_(std::move(winePrefix)) {}
SimulatorRegistry::~SimulatorRegistry() = default;

SimulatorRegistry::Key* SimulatorRegistry::OpenedKey() {
    if (opened_) return key_.get();
    opened_ = true;
    // The 64-bit view first; a 32-bit installer writes to the other one.
    for (const REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
        HKEY handle = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKestrelKey, 0, KEY_READ | view, &handle) == ERROR_SUCCESS) {
            key_ = std::make_unique<Key>();
            key_->handle = handle;
            break;
        }
    }
    return key_.get();
}

std::optional<std::string> SimulatorRegistry::InstallFolder() {
    const Key* key = OpenedKey();
    return key == nullptr ? std::nullopt : key->Value("baseDir");
}

std::optional<std::string> SimulatorRegistry::CurrentTheater() {
    const Key* key = OpenedKey();
    return key == nullptr ? std::nullopt : key->Value("curTheater");
}

}  // namespace kestrel::landtweak
