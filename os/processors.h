// How many processors this process may run on (its affinity, not merely
// what the machine has), one implementation per platform.
#pragma once

#include <cstddef>

namespace kestrel {

size_t UsableProcessorCount();

}  // namespace kestrel
