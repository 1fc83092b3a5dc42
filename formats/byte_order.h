// Little-endian reads and writes of on-disk integers, independent of the
// host's byte order.  The compiler turns these into single moves on x86.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

namespace kestrel {

// The bytes promote to int before the shift, so the largest result, 0xFFFF, fits; bytes 34 12
// (hex) give 0x1234.
inline uint16_t LoadLE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t LoadLE32(const uint8_t* p) {
    // Each byte is widened to unsigned first; as a promoted int, a top byte of 0x80 or more
    // shifted by 24 would run into the sign bit.
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
inline void StoreLE16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void StoreLE32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

inline uint64_t LoadLE64(const uint8_t* p) {
    // Memory order already matches the file here; memcpy, unlike a pointer cast, lets p have any
    // alignment.
    if constexpr (std::endian::native == std::endian::little) {
        uint64_t v;
        std::memcpy(&v, p, sizeof v);
        return v;
    } else {
        // The second four bytes are the high half, widened before the shift because shifting a
        // 32-bit value by 32 is undefined.
        return static_cast<uint64_t>(LoadLE32(p)) | (static_cast<uint64_t>(LoadLE32(p + 4)) << 32);
    }
}
inline void StoreLE64(uint8_t* p, uint64_t v) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(p, &v, sizeof v);
    } else {
        StoreLE32(p, static_cast<uint32_t>(v));
        StoreLE32(p + 4, static_cast<uint32_t>(v >> 32));
    }
}

inline void AppendLE16(std::vector<uint8_t>& out, uint16_t v) {
    const uint8_t bytes[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
    out.insert(out.end(), bytes, bytes + 2);
}
inline void AppendLE32(std::vector<uint8_t>& out, uint32_t v) {
    uint8_t bytes[4];
    // Encoding into a local array first lets the vector grow by one insert.
    StoreLE32(bytes, v);
    out.insert(out.end(), bytes, bytes + 4);
}

}  // namespace kestrel
