#include "os/level_buffer.h"

#include <windows.h>

#include <cstdlib>

namespace kestrel {
namespace {

// Below this the heap is cheaper than an allocation of its own.
constexpr size_t kOwnAllocationThreshold = 4u << 20;

}  // namespace

void* AllocateLevelMemory(size_t bytes) {
    if (bytes == 0) bytes = 1;
    if (bytes < kOwnAllocationThreshold) {
        // Zeroed, like the pages below, so that every level array starts out
        // as zeros.
        void* memory = std::calloc(bytes, 1);
        if (memory == nullptr) throw std::bad_alloc();
        return memory;
    }
    // Fresh pages come zeroed and are touched only when written.
    void* memory = VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (memory == nullptr) throw std::bad_alloc();
    return memory;
}

void ReleaseLevelMemory(void* memory, size_t bytes) noexcept {
    if (memory == nullptr) return;
    if (bytes == 0) bytes = 1;
    if (bytes < kOwnAllocationThreshold) {
        std::free(memory);
    } else {
        VirtualFree(memory, 0, MEM_RELEASE);
    }
}

}  // namespace kestrel
