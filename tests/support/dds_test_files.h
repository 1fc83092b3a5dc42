// DDS files for the tests of the decoder (tests/formats) and of the file
// reader (tests/core): random pixels, and whole files made with the header
// writer of formats/dds_header.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "formats/bgra_image.h"
#include "formats/dds_header.h"

namespace kestrel::testing {

// Random pixels from a seed; opaque ones have every alpha at 255.
inline BgraImage RandomImage(int32_t width, int32_t height, uint32_t seed, bool opaque) {
    std::mt19937 random(seed);
    BgraImage image{width, height, std::vector<uint8_t>(static_cast<size_t>(width * height) * 4)};
    for (size_t i = 0; i < image.pixels.size(); ++i) {
        image.pixels[i] = static_cast<uint8_t>(opaque && i % 4 == 3 ? 255 : random() & 0xFF);
    }
    return image;
}

// A whole file from the writer's header: packed uncompressed pixels, or
// DXT1 blocks taken from the image's bytes (any 8 bytes are a valid block).
inline std::vector<uint8_t> WrittenFile(const BgraImage& image, DdsWriteFormat format) {
    std::vector<uint8_t> file;
    AppendDdsFileHeader(file, static_cast<uint32_t>(image.width), static_cast<uint32_t>(image.height), format);
    if (format == DdsWriteFormat::kDxt1) {
        const size_t blocks = static_cast<size_t>((image.width + 3) / 4) * static_cast<size_t>((image.height + 3) / 4);
        for (size_t i = 0; i < blocks * 8; ++i) file.push_back(image.pixels[i % image.pixels.size()]);
        return file;
    }
    const size_t bytesPerPixel = format == DdsWriteFormat::kBgra32 ? 4 : 3;
    for (size_t i = 0; i < image.pixels.size(); i += 4) {
        file.insert(file.end(), image.pixels.begin() + static_cast<ptrdiff_t>(i),
                    image.pixels.begin() + static_cast<ptrdiff_t>(i + bytesPerPixel));
    }
    return file;
}

}  // namespace kestrel::testing
