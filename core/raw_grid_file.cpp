/*
 * Loads a square grid of 16-bit or 32-bit values from a file whose size alone determines the
 * width. Both public overloads run the same template, which goes from opening through the limits
 * and allocation to reading, and stops at the first step that fails. The result starts out as
 * kCannotOpen, so a failed open only has to add its error.
 */
#include "core/raw_grid_file.h"

#include <new>
#include <span>
#include <stdexcept>

#include "os/read_only_file.h"

namespace kestrel {
namespace {

// A width of zero or less gives an empty array and counts as success. Both exceptions mean the
// grid is too large: one for the memory available, the other for the container.
template <class T>
bool Allocate(int32_t width, LevelArray<T>& values) {
    const size_t side = static_cast<size_t>(width > 0 ? width : 0);
    try {
        values.resize(side * side);
        return true;
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    LevelArray<T>().swap(values);
    return false;
}

template <class T>
bool ReadValues(ReadOnlyFile& file, LevelArray<T>& values) {
    // Straight into the values, then put in host order in place.
    const std::span<uint8_t> bytes(reinterpret_cast<uint8_t*>(values.data()), values.size() * sizeof(T));
    if (!file.ReadAt(0, bytes)) {
        // Swapping with a new array drops a partly read grid along with its storage.
        LevelArray<T>().swap(values);
        return false;
    }
    RawGridValuesToHostOrder(std::span<T>(values.data(), values.size()));
    return true;
}

bool WithinLimits(const RawGridRead& read, const RawGridLimits& limits, int32_t elementBytes) {
    if (read.width < limits.minWidth || read.width > limits.maxWidth) return false;
    if (limits.widthStep > 1 && read.width % limits.widthStep != 0) return false;
    if (!limits.exactSize) return true;
    // size == elementBytes x width x width, without a product that could
    // pass 64 bits.
    if (read.width == 0) return read.size == 0;
    const int64_t count = read.size / elementBytes;
    // For 2-byte values and width 3, 18 bytes give a count of 9 and pass. 19 bytes leave a
    // remainder, 20 give 10, which 3 does not divide, and 24 give 12, where 12 / 3 is 4 and not 3.
    return read.size % elementBytes == 0 && count % read.width == 0 && count / read.width == read.width;
}

template <class T>
RawGridRead ReadGridFile(const std::string& path, const RawGridLimits& limits, LevelArray<T>& values,
                         const std::function<void(int32_t)>& beforeReading) {
    // Releases the old grid before the new one is claimed, and leaves values empty for each early
    // return.
    LevelArray<T>().swap(values);
    RawGridRead read;
    // One open file for the size and the bytes, so that both are the same
    // file's.
    ReadOnlyFile file;
    if (!file.Open(path)) {
        read.error = file.Error();
        return read;
    }
    read.size = file.Size();
    read.width = RawGridWidthForSize(read.size, sizeof(T));
    if (!WithinLimits(read, limits, sizeof(T))) {
        read.status = RawGridStatus::kWidthRefused;
    } else if (!Allocate(read.width, values)) {
        read.status = RawGridStatus::kNoMemory;
        read.error = kFileNoMemory;
    } else {
        if (beforeReading) beforeReading(read.width);
        // An empty grid has nothing to read and counts as read.
        const bool filled = values.empty() || ReadValues(file, values);
        read.status = filled ? RawGridStatus::kRead : RawGridStatus::kReadFailed;
        read.error = file.Error();
    }
    return read;
}

}  // namespace

RawGridRead ReadRawGridFile(const std::string& path, const RawGridLimits& limits, LevelArray<int16_t>& values,
                            const std::function<void(int32_t)>& beforeReading) {
    return ReadGridFile(path, limits, values, beforeReading);
}

RawGridRead ReadRawGridFile(const std::string& path, const RawGridLimits& limits, LevelArray<int32_t>& values,
                            const std::function<void(int32_t)>& beforeReading) {
    return ReadGridFile(path, limits, values, beforeReading);
}

}  // namespace kestrel
