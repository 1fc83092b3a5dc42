// The run loop: preparation, then every selected level in turn, then the
// finishing step.
#pragma once

#include <cstdint>

#include "core/run_context.h"
#include "landtweak/run_options.h"

namespace kestrel::landtweak {

struct CommandsResult {
    int32_t errorNumber = 0;   // 0 when everything succeeded
    bool stoppedEarly = false;  // the run ended before its last level
};

// Carries out the commands in options (already resolved and checked).  The
// preparation may switch commands off in options.
CommandsResult RunCommands(RunOptions& options, int16_t method, const RunContext& run);

}  // namespace kestrel::landtweak
