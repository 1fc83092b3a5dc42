// A 32-bit integer mix (two multiply-xorshift rounds): a well-spread hash
// of one value in integer steps alone, so that what it decides (the sample
// textures' noise, the tile a post takes) is the same on every compiler and
// platform.
#pragma once

#include <cstdint>

namespace kestrel {

constexpr uint32_t MixBits(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

}  // namespace kestrel
