// An image of 32-bit pixels in memory, the one pixel layout that the DDS
// reader, Landsmith's tiles, the sample texture generator and the viewer's
// textures share.
//
// Rows follow each other from the top row down, without padding; each pixel
// is four bytes in the order blue, green, red, alpha.  That is the order of
// NVIDIA Texture Tools (resampling and DXT1 compression work on it unchanged),
// of an uncompressed 32-bit DDS pixel read as bytes, and one that OpenGL
// uploads directly (GL_BGRA).
#pragma once

#include <cstdint>
#include <vector>

namespace kestrel {

struct BgraImage {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels;  // width x height x 4 bytes
};

}  // namespace kestrel
