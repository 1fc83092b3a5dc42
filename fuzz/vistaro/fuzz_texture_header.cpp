// libFuzzer target: any bytes as the start of a texture file.  An accepted
// header must name a format and a size within the limits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "fuzz/vistaro/texture_seeds.h"
#include "vistaro/core/texture_header.h"

using namespace kestrel::vistaro;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kestrel::fuzz::WriteSeedsIfAsked(kestrel::fuzz::AddTextureSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    for (const char* extension : {"tga", "bmp"}) {
        TextureHeader header;
        if (ReadTextureHeader(bytes, extension, header) != kTextureHeaderOk) {
            if (header.format != TextureFormat::kUnknown || header.width != 0 || header.height != 0) std::abort();
            continue;
        }
        if (header.format == TextureFormat::kUnknown || header.width < 1 || header.height < 1 ||
            header.width > kMaxTextureSide || header.height > kMaxTextureSide ||
            int64_t{header.width} * header.height > kMaxTexturePixels)
            std::abort();
    }
    return 0;
}
