#include "landport/component_vrt.h"

#include "landport/exit_status.h"

namespace kestrel::landport {

int WriteComponentVrt(const LandportOptions&, const ConsoleOutput& console) {
    console.Error("not yet");
    return kExitUsage;
}

}  // namespace kestrel::landport
