#include "formats/raw_grid.h"

#include <bit>
#include <cmath>

#include "formats/byte_order.h"

namespace kestrel {
namespace {

template <class T>
void ToHostOrder(std::span<T> values) {
    static_assert(sizeof(T) == 2 || sizeof(T) == 4);
    if constexpr (std::endian::native != std::endian::little) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(values.data());
        for (size_t i = 0; i < values.size(); ++i) {
            const uint8_t* p = bytes + i * sizeof(T);
            values[i] = static_cast<T>(sizeof(T) == 4 ? LoadLE32(p) : LoadLE16(p));
        }
    }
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

void RawGridValuesToHostOrder(std::span<int16_t> values) { ToHostOrder(values); }

void RawGridValuesToHostOrder(std::span<int32_t> values) { ToHostOrder(values); }

std::vector<uint8_t> EncodeElevationGrid(std::span<const int16_t> values) {
    std::vector<uint8_t> bytes;
    bytes.reserve(values.size() * 2);
    for (const int16_t value : values) AppendLE16(bytes, static_cast<uint16_t>(value));
    return bytes;
}

}  // namespace kestrel
