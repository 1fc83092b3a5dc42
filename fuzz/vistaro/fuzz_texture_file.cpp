// libFuzzer target: any bytes as a texture file named *.tga, which lets every
// decoder have a go (the formats with a signature are told by it, the rest
// is taken for TGA).  The header must keep oversized and short files from
// the decoders; an accepted image must hold exactly width x height BGRA
// pixels within the limits, and a refused one leaves the image alone.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "fuzz/vistaro/texture_seeds.h"
#include "vistaro/app/texture_file.h"

using namespace kestrel::vistaro;

namespace {

// Small limits keep every run quick and far below the fuzzer's allocation limit.
constexpr TextureLimits kLimits{1024, 256 * 1024};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kestrel::fuzz::WriteSeedsIfAsked(kestrel::fuzz::AddTextureSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kestrel::BgraImage image;
    if (DecodeTextureImage(std::span<const uint8_t>(data, size), "tga", image, nullptr, kLimits) != 0) {
        if (image.width != 0 || image.height != 0 || !image.pixels.empty()) std::abort();
        return 0;
    }
    if (image.width < 1 || image.height < 1 || image.width > kLimits.maxSide || image.height > kLimits.maxSide ||
        int64_t{image.width} * image.height > kLimits.maxPixels)
        std::abort();
    if (image.pixels.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4) std::abort();
    return 0;
}
