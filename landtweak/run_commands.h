// The run loop: preparation, then every selected level in turn, then the
// finishing step.
#pragma once

#include <cstdint>

#include "landtweak/run_options.h"

namespace kestrel::landtweak {

// Carries out the commands in options (already resolved and checked) and
// returns the error number, 0 when everything succeeded.  The preparation
// may switch commands off in options.
int32_t RunCommands(RunOptions& options, int16_t method);

}  // namespace kestrel::landtweak
