// Storage for whole-level arrays.
//
// Fresh memory is the dominant cost of loading a level (hundreds of MB are
// touched once), so level arrays are allocated so that they (a) are not
// zero-filled by the container and then overwritten, and (b) come from
// anonymous mappings that ask for transparent huge pages, which the kernel
// fills several times faster than 4 KiB pages.  Small arrays use the heap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <vector>

namespace kestrel {

void* AllocateLevelMemory(size_t bytes);          // throws std::bad_alloc
void ReleaseLevelMemory(void* memory, size_t bytes) noexcept;

template <class T>
struct LevelAllocator {
    using value_type = T;

    LevelAllocator() noexcept = default;
    template <class U>
    LevelAllocator(const LevelAllocator<U>&) noexcept {}

    T* allocate(size_t count) {
        if (count > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
        return static_cast<T*>(AllocateLevelMemory(count * sizeof(T)));
    }
    void deallocate(T* memory, size_t count) noexcept { ReleaseLevelMemory(memory, count * sizeof(T)); }

    // resize() default-initialises: trivial elements are left as the memory
    // provides them (zero for fresh mappings) instead of being written twice.
    template <class U, class... Args>
    void construct(U* place, Args&&... args) {
        if constexpr (sizeof...(Args) == 0) {
            ::new (static_cast<void*>(place)) U;
        } else {
            ::new (static_cast<void*>(place)) U(std::forward<Args>(args)...);
        }
    }

    template <class U>
    bool operator==(const LevelAllocator<U>&) const noexcept { return true; }
};

template <class T>
using LevelArray = std::vector<T, LevelAllocator<T>>;

}  // namespace kestrel
