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
// preparation may switch commands off in options.  problemsBeforeRun is
// what the checks before the run cost; the error number includes it.
CommandsResult RunCommands(RunOptions& options, int16_t method, const RunContext& run, int32_t problemsBeforeRun);

}  // namespace kestrel::landtweak
