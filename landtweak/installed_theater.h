// Finding the terrain folder of the installed simulator's current theater.
#pragma once

#include <string>

namespace kestrel::landtweak {

// Looks up the installed simulator and its current theater.  On success
// stores the theater's terrain folder in terrainDir and returns true.
bool FindInstalledTheater(std::string& terrainDir);

}  // namespace kestrel::landtweak
