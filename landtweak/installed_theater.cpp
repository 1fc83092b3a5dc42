#include "landtweak/installed_theater.h"

namespace kestrel::landtweak {

// The installation lookup is not built yet: no installation is ever found,
// so a run without TERRAINDIR ends with the "not installed" error.
bool FindInstalledTheater(std::string& /*terrainDir*/) { return false; }

}  // namespace kestrel::landtweak
