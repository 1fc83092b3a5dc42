/*
 * Counts the set bits of the process affinity mask, falling back to the hardware thread count, and
 * to 1 when even that is unknown.
 */
#include "os/processors.h"

#include <windows.h>

#include <bit>
#include <thread>

namespace kestrel {

size_t UsableProcessorCount() {
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
        return static_cast<size_t>(std::popcount(static_cast<unsigned long long>(process)));
    }
    const unsigned hardware = std::thread::hardware_concurrency();
    return hardware > 0 ? hardware : 1;
}

}  // namespace kestrel
