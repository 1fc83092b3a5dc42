// libFuzzer target: any bytes as a DDS texture.  An accepted image must hold
// exactly width x height RGBA pixels; a refused one leaves the image alone.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "vistaro/core/dds_image.h"

using namespace kestrel::vistaro;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    DdsImage image;
    const int result = DecodeDdsImage(bytes, image);
    if (result != kDdsOk) {
        if (image.width != 0 || image.height != 0 || !image.rgba.empty()) std::abort();
        return 0;
    }
    if (!LooksLikeDds(bytes) || image.width < 1 || image.height < 1) std::abort();
    if (image.rgba.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4) std::abort();
    return 0;
}
