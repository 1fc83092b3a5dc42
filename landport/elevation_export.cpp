#include "landport/elevation_export.h"

#include "landport/exit_status.h"

namespace kestrel::landport {

int ExportElevation(const LandportOptions&, const ConsoleOutput& console) {
    console.Error("not yet");
    return kExitUsage;
}

}  // namespace kestrel::landport
