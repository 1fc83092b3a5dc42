// The image operations of the far-tile machinery: DDS textures loaded and
// scaled, tiles halved.  Pixels are 32-bit, blue, green, red, alpha, row
// after row from the top row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/run_context.h"
#include "formats/bgra_image.h"
#include "landsmith/tile_resample.h"

namespace kestrel::landsmith {

// Buffers reused from one texture to the next.
struct TextureWorkspace {
    std::vector<uint8_t> fileBytes;
    BgraImage decoded;
    ResampleWorkspace resample;
};

// Loads the DDS texture at path and scales it so that its width becomes
// targetWidth, keeping the aspect ratio (a target below 1 keeps the size).
// Returns the byte count of pixels (new width x new height x 4), or 0 with
// pixels empty after reporting to run why the file was refused.
size_t LoadDdsScaled(const std::string& path, int32_t targetWidth, std::vector<uint8_t>& pixels,
                     const RunContext& run);
size_t LoadDdsScaled(const std::string& path, int32_t targetWidth, std::vector<uint8_t>& pixels,
                     TextureWorkspace& workspace, const RunContext& run);

// As LoadDdsScaled, but the result is always edge x edge pixels: a texture
// that is not square or is smaller than edge is resampled to that size
// directly, and reshaped is set.
size_t LoadDdsSquare(const std::string& path, int32_t edge, std::vector<uint8_t>& pixels,
                     TextureWorkspace& workspace, bool& reshaped, const RunContext& run);

// Halves an edge x edge tile, taking its buffer.  Returns the byte count of
// the (edge/2) x (edge/2) result in halved, or 0 when edge is below 2 or the
// tile is too short.
size_t HalveTile(std::vector<uint8_t>&& tile, int32_t edge, std::vector<uint8_t>& halved);
size_t HalveTile(std::vector<uint8_t>&& tile, int32_t edge, std::vector<uint8_t>& halved,
                 ResampleWorkspace& workspace);

}  // namespace kestrel::landsmith
