// The environment of a console tool's run, read once by its front door
// (console tools and generators alike) and handed down as plain values.
// Values are UTF-8 on every platform (Windows: from the wide environment,
// not the ANSI code page).  An empty variable counts as unset.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "os/environment_variables.h"

namespace kestrel {

struct RunEnvironment {
    // KESTREL_THREADS when it is a positive number (at most 1024), else every
    // processor the process may run on.
    size_t workers = 1;
    // False when KESTREL_NO_FLUSH is set to anything but "0": scratch work
    // then skips the flushes that make a commit survive a power cut.
    bool flushToDisk = true;
};

RunEnvironment ReadRunEnvironment();

}  // namespace kestrel
