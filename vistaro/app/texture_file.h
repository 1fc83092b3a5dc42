// The texture image named on the command line, decoded to R, G, B, A rows
// from the top: DDS by the viewer's own reader, every other format (BMP,
// PNG, JPEG, TGA and the rest SDL_image knows) by SDL_image.
#pragma once

#include <string>

#include "vistaro/device/render_device.h"

namespace kestrel::vistaro {

// 0, or kInvalidImageData when the file cannot be read or decoded.
int LoadTextureImage(const std::string& path, RgbaPixels& image);

}  // namespace kestrel::vistaro
