#include "landport/theater_info.h"

#include "landport/exit_status.h"

namespace kestrel::landport {

int PrintTheaterInfo(const LandportOptions&, const ConsoleOutput& console) {
    console.Error("not yet");
    return kExitUsage;
}

}  // namespace kestrel::landport
