#include "os/level_buffer.h"

#include <sys/mman.h>

#include <cstdlib>

namespace kestrel {
namespace {

// Below this the heap is cheaper than a mapping of its own.
constexpr size_t kMappingThreshold = 4u << 20;
constexpr size_t kHugePage = 2u << 20;

size_t MappedSize(size_t bytes) { return (bytes + kHugePage - 1) / kHugePage * kHugePage; }

}  // namespace

void* AllocateLevelMemory(size_t bytes) {
    if (bytes == 0) bytes = 1;
    if (bytes < kMappingThreshold) {
        // Zeroed, like the mappings below, so that every level array starts
        // out as zeros.
        void* memory = std::calloc(bytes, 1);
        if (memory == nullptr) throw std::bad_alloc();
        return memory;
    }
    // Map one huge page more than needed and trim, so that the array starts
    // on a huge-page boundary and every part of it can use huge pages.
    const size_t size = MappedSize(bytes);
    void* raw = ::mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) throw std::bad_alloc();
    const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
    if (aligned > start) ::munmap(raw, aligned - start);
    const uintptr_t tail = aligned + size;
    const uintptr_t end = start + size + kHugePage;
    if (end > tail) ::munmap(reinterpret_cast<void*>(tail), end - tail);
    void* memory = reinterpret_cast<void*>(aligned);
    ::madvise(memory, size, MADV_HUGEPAGE);  // advice only; failure is harmless
    return memory;
}

void ReleaseLevelMemory(void* memory, size_t bytes) noexcept {
    if (memory == nullptr) return;
    if (bytes == 0) bytes = 1;
    if (bytes < kMappingThreshold) {
        std::free(memory);
    } else {
        ::munmap(memory, MappedSize(bytes));
    }
}

}  // namespace kestrel
