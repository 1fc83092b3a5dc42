#include "formats/raw_grid.h"

#include <bit>
#include <cmath>
#include <new>
#include <stdexcept>

#include "formats/byte_order.h"
#include "formats/read_only_file.h"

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

bool AllocateRawGrid(int32_t width, LevelArray<int16_t>& values) { return Allocate(width, values); }
bool AllocateRawGrid(int32_t width, LevelArray<int32_t>& values) { return Allocate(width, values); }
bool ReadRawGrid(ReadOnlyFile& file, LevelArray<int16_t>& values) { return ReadValues(file, values); }
bool ReadRawGrid(ReadOnlyFile& file, LevelArray<int32_t>& values) { return ReadValues(file, values); }

std::vector<uint8_t> EncodeElevationGrid(std::span<const int16_t> values) {
    std::vector<uint8_t> bytes;
    bytes.reserve(values.size() * 2);
    for (const int16_t value : values) AppendLE16(bytes, static_cast<uint16_t>(value));
    return bytes;
}

}  // namespace kestrel
