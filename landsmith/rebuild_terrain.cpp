#include "landsmith/rebuild_terrain.h"

#include "core/console.h"
#include "landsmith/error_numbers.h"

namespace kestrel::landsmith {

int32_t RebuildTerrain(const RebuildRequest&) {
    // The rebuild pipeline is not in this version; say so rather than
    // pretend to have built anything.
    PrintColored(kAttrError, "*ERROR: The build mode is not available in this version of Landsmith.\n");
    return kErrorBuildNotAvailable;
}

}  // namespace kestrel::landsmith
