// The texture library's own public resize, the reference our resample is
// compared with in tests and benchmarks: shrink to fit maxExtent with the
// aspect kept, written out as 32-bit blue, green, red, alpha.  Returns no
// bytes when the library fails.
#pragma once

#include <nvtt/nvtt.h>

#include <cstdint>
#include <vector>

namespace kestrel::testing {

inline std::vector<uint8_t> LibraryResize(const std::vector<uint8_t>& pixels, int width, int height, int maxExtent) {
    class Collector : public nvtt::OutputHandler {
    public:
        void beginImage(int, int, int, int, int, int) override {}
        bool writeData(const void* data, int size) override {
            const auto* p = static_cast<const uint8_t*>(data);
            bytes.insert(bytes.end(), p, p + size);
            return true;
        }
        std::vector<uint8_t> bytes;
    };
    nvtt::InputOptions input;
    input.setTextureLayout(nvtt::TextureType_2D, width, height);
    input.setFormat(nvtt::InputFormat_BGRA_8UB);
    input.setMipmapData(pixels.data(), width, height);
    input.setMipmapGeneration(false);
    input.setMaxExtents(maxExtent);
    input.setRoundMode(nvtt::RoundMode_None);
    nvtt::CompressionOptions compression;
    compression.setFormat(nvtt::Format_RGBA);
    compression.setPixelFormat(32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000);
    Collector collector;
    nvtt::OutputOptions output;
    output.setOutputHeader(false);
    output.setOutputHandler(&collector);
    if (!nvtt::Compressor().process(input, compression, output)) return {};
    return collector.bytes;
}

}  // namespace kestrel::testing
