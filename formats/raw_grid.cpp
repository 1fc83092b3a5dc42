#include "formats/raw_grid.h"

#include <bit>
#include <cmath>
#include <new>
#include <stdexcept>

#include "formats/byte_order.h"
#include "os/read_only_file.h"

namespace kestrel {
namespace {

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
    static_assert(sizeof(T) == 2 || sizeof(T) == 4);
    // Straight into the values, then put in host order in place.
    const std::span<uint8_t> bytes(reinterpret_cast<uint8_t*>(values.data()), values.size() * sizeof(T));
    if (!file.ReadAt(0, bytes)) {
        LevelArray<T>().swap(values);
        return false;
    }
    if constexpr (std::endian::native != std::endian::little) {
        for (size_t i = 0; i < values.size(); ++i) {
            const uint8_t* p = bytes.data() + i * sizeof(T);
            values[i] = static_cast<T>(sizeof(T) == 4 ? LoadLE32(p) : LoadLE16(p));
        }
    }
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
    return read.size % elementBytes == 0 && count % read.width == 0 && count / read.width == read.width;
}

template <class T>
RawGridRead ReadGridFile(const std::string& path, const RawGridLimits& limits, LevelArray<T>& values,
                         const std::function<void(int32_t)>& beforeReading) {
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
        const bool filled = values.empty() || ReadValues(file, values);
        read.status = filled ? RawGridStatus::kRead : RawGridStatus::kReadFailed;
        read.error = file.Error();
    }
    return read;
}

}  // namespace

int32_t RawGridWidthForSize(int64_t size, int32_t elementBytes) {
    if (elementBytes <= 0 || size < elementBytes) return 0;
    const int64_t count = size / elementBytes;
    auto width = static_cast<int64_t>(std::sqrt(static_cast<double>(count)));
    // The exact integer square root, whatever the rounding of sqrt.  The
    // squares are compared through a division: near the largest sizes
    // (width + 1)^2 no longer fits in 64 bits.
    while (width > count / width) --width;
    while (width + 1 <= count / (width + 1)) ++width;
    return width > INT32_MAX ? INT32_MAX : static_cast<int32_t>(width);
}

RawGridRead ReadRawGridFile(const std::string& path, const RawGridLimits& limits, LevelArray<int16_t>& values,
                            const std::function<void(int32_t)>& beforeReading) {
    return ReadGridFile(path, limits, values, beforeReading);
}

RawGridRead ReadRawGridFile(const std::string& path, const RawGridLimits& limits, LevelArray<int32_t>& values,
                            const std::function<void(int32_t)>& beforeReading) {
    return ReadGridFile(path, limits, values, beforeReading);
}

std::vector<uint8_t> EncodeElevationGrid(std::span<const int16_t> values) {
    std::vector<uint8_t> bytes;
    bytes.reserve(values.size() * 2);
    for (const int16_t value : values) AppendLE16(bytes, static_cast<uint16_t>(value));
    return bytes;
}

}  // namespace kestrel
