// libFuzzer target: any bytes as a DDS texture.  An accepted image must hold
// exactly width x height BGRA pixels; a refused one is left empty.  A file
// that passes the texture library's stricter header test must decode to the
// same pixels as without it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "formats/dds_image.h"
#include "fuzz/dds_seeds.h"

using namespace kestrel;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::WriteSeedsIfAsked(fuzz::AddDdsSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    BgraImage image;
    const DdsResult result = DecodeDds(bytes, image);
    BgraImage strict;
    const DdsResult strictResult = DecodeDds(bytes, strict, DdsHeaderTest::kTextureLibrary);
    if (strictResult == DdsResult::kOk && (result != DdsResult::kOk || strict.pixels != image.pixels)) std::abort();
    if (result != DdsResult::kOk) {
        if (image.width != 0 || image.height != 0 || !image.pixels.empty()) std::abort();
        return 0;
    }
    if (size < 128 || image.width < 1 || image.height < 1) std::abort();
    if (image.pixels.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4) std::abort();
    return 0;
}
