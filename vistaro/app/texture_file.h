// The texture image named on the command line, decoded to blue, green, red,
// alpha rows from the top: DDS by the formats library's reader; BMP, PNG,
// JPEG and TGA by SDL_image, from memory.  Only a regular file is read (a pipe, device or
// folder is refused before a byte of it is read), and no decoder sees the
// bytes before their header has passed ReadTextureHeader: the format is one
// of those, the size within the limits and the file long enough for it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "vistaro/core/texture_header.h"
#include "vistaro/device/render_device.h"

namespace kestrel::vistaro {

// 0, or kInvalidImageData when the file cannot be read or decoded (the
// reason then goes to standard error).
int LoadTextureImage(const std::string& path, BgraImage& image);

// The same for a file's bytes; extension is what follows the last dot of its
// name.  On failure image is left as it was and reason, when given, says why.
int DecodeTextureImage(std::span<const uint8_t> bytes, std::string_view extension, BgraImage& image,
                       std::string* reason = nullptr, const TextureLimits& limits = {});

// What follows the last dot of the file name in path, or "".
std::string_view FileExtension(std::string_view path);

}  // namespace kestrel::vistaro
