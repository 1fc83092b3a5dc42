// For death tests that check how allocation failures are handled: the child
// process sets its address-space limit a little above what it maps now, so
// that a large allocation fails there and nowhere else.
#pragma once

#include <sys/resource.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace kestrel::vistaro::testing {

inline void LimitAddressSpaceToCurrentPlus(uint64_t extraBytes) {
    unsigned long pages = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%lu", &pages) != 1) pages = 0;
        std::fclose(statm);
    }
    if (pages == 0) std::_Exit(100);
    const rlimit limit{pages * 4096 + extraBytes, RLIM_INFINITY};
    if (setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(101);
}

}  // namespace kestrel::vistaro::testing
