// Finding the terrain folder of the installed simulator's current theater.
//
// The installation folder and the current theater's name come, value by
// value, from the environment (KESTREL_BASE_DIR, KESTREL_CURRENT_THEATER, as
// the front door read them) or else from the simulator's registry values
// "baseDir" and "curTheater" (simulator_registry.h).  The lookup only reads.
#pragma once

#include <optional>
#include <string>

#include "landtweak/theater_list.h"

namespace kestrel::landtweak {

inline constexpr const char* kBaseDirVariable = "KESTREL_BASE_DIR";
inline constexpr const char* kCurrentTheaterVariable = "KESTREL_CURRENT_THEATER";

// What the environment says about the installation, read once by the front
// door: each value, when set, stands before the registry's.
struct InstallationHints {
    std::optional<std::string> baseDir;         // KESTREL_BASE_DIR
    std::optional<std::string> currentTheater;  // KESTREL_CURRENT_THEATER
    std::optional<std::string> winePrefix;      // where a POSIX build finds the registry: $WINEPREFIX, else ~/.wine
};
InstallationHints ReadInstallationHints();

// The current theater's record, read through theater.lst and the definition
// files into the process's theater table; nothing when the installation, its
// list or the theater cannot be found.  On success InstallFolder() holds the
// installation folder.
std::optional<TheaterRecord> FindInstalledTheater(const InstallationHints& hints);

// The same, giving the theater's terrain folder:
// InstallFolder()/<terraindir>/terrain.
bool FindInstalledTheater(const InstallationHints& hints, std::string& terrainDir);

// The installation folder found by the last lookup.
const std::string& InstallFolder();

// The records read by the last lookup, in the order of theater.lst.
const TheaterTable& InstalledTheaters();

}  // namespace kestrel::landtweak
