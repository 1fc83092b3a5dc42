// The simulator's registry values "baseDir" (its installation folder) and
// "curTheater" (the current theater's name), read only.  On Windows from
// the registry itself: HKEY_LOCAL_MACHINE\Software\Aerovane\Kestrel\4.0, in
// the 64-bit view and then, when that lacks the key, the 32-bit one
// (simulator_registry_windows.cpp).  Elsewhere from the key as a Wine prefix
// stores it in system.reg ($WINEPREFIX, default ~/.wine), with the 32-bit
// view under Software\Wow6432Node, and baseDir followed through the prefix's
// drive links (simulator_registry_posix.cpp).
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace kestrel::landtweak {

inline constexpr const char* kKestrelKey = "Software\\Aerovane\\Kestrel\\4.0";
inline constexpr const char* kKestrelKey32 = "Software\\Wow6432Node\\Aerovane\\Kestrel\\4.0";
// The registry values are read into 260-byte buffers: a longer one is
// taken as missing.
inline constexpr size_t kRegistryValueLength = 259;

class SimulatorRegistry {
public:
    // winePrefix: the Wine prefix whose system.reg a POSIX build reads
    // (ignored on Windows, which has the registry itself).
    explicit SimulatorRegistry(std::optional<std::string> winePrefix = std::nullopt);
    ~SimulatorRegistry();
    SimulatorRegistry(const SimulatorRegistry&) = delete;
    SimulatorRegistry& operator=(const SimulatorRegistry&) = delete;

    // baseDir as a folder of this system; nothing when it is missing.
    std::optional<std::string> InstallFolder();
    // curTheater; nothing when it is missing.
    std::optional<std::string> CurrentTheater();

private:
    struct Key;  // opened on first use
    std::unique_ptr<Key> key_;
    bool opened_ = false;
    std::optional<std::string> winePrefix_;
    Key* OpenedKey();
};

}  // namespace kestrel::landtweak
