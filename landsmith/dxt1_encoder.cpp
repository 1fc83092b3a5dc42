/*
 * Compresses a vertical stack of square tiles as one tall image. The tile function checks the
 * sizes, gives the output buffer its exact final length, and lets the library push compressed
 * bytes through a handler that copies them in. Each failure it detects leaves the buffer empty and
 * returns 0.
 */
#include "landsmith/dxt1_encoder.h"

#include <nvtt/nvtt.h>

#include <cstring>
#include <new>
#include <utility>

namespace kestrel::landsmith {
namespace {

// Largest image handed to the library in one call.
constexpr int32_t kMaxEncodeEdge = 16384;

class BlockCollector : public nvtt::OutputHandler {
public:
    explicit BlockCollector(std::vector<uint8_t>& blocks) : blocks_(blocks) {}
    void beginImage(int, int, int, int, int, int) override {}
    bool writeData(const void* data, int size) override {
        if (size <= 0) return true;
        // written_ never exceeds the buffer size, so the subtraction cannot wrap.
        if (static_cast<size_t>(size) > blocks_.size() - written_) {
            overflow_ = true;
            return false;
        }
        std::memcpy(blocks_.data() + written_, data, static_cast<size_t>(size));
        written_ += static_cast<size_t>(size);
        return true;
    }
    size_t Written() const { return written_; }
    bool Overflowed() const { return overflow_; }

private:
    std::vector<uint8_t>& blocks_;
    size_t written_ = 0;
    bool overflow_ = false;
};

}  // namespace

size_t EncodeDxt1Tiles(std::vector<uint8_t>& blocks, int32_t edge, int32_t count, std::span<const uint8_t> pixels) {
    blocks.clear();
    // Evaluated left to right, the limit keeps the total within 16384 x 16384 pixels: edge 32
    // allows 512 * 16384 / 32 = 262144 tiles.
    if (edge < 4 || edge % 4 != 0 || count < 1 || edge > kMaxEncodeEdge || count > kMaxEncodeEdge / edge * kMaxEncodeEdge / edge) {
        return 0;
    }
    const size_t tilePixels = static_cast<size_t>(edge) * static_cast<size_t>(edge);
    const size_t totalPixels = tilePixels * static_cast<size_t>(count);
    if (pixels.size() < totalPixels * 4) return 0;
    const size_t byteCount = totalPixels / 16 * 8;
    try {
        blocks.resize(byteCount);
    } catch (const std::bad_alloc&) {
        blocks.clear();
        return 0;
    }

    nvtt::InputOptions input;
    // As edge is a multiple of 4, no block spans two tiles, and row-major block order keeps each
    // tile's blocks together.
    input.setTextureLayout(nvtt::TextureType_2D, edge, edge * count);
    input.setFormat(nvtt::InputFormat_BGRA_8UB);
    input.setMipmapGeneration(false);
    input.setGamma(2.2f, 2.2f);
    if (!input.setMipmapData(pixels.data(), edge, edge * count)) {
        blocks.clear();
        return 0;
    }
    nvtt::CompressionOptions compression;
    compression.setFormat(nvtt::Format_DXT1);
    compression.setQuality(nvtt::Quality_Fastest);
    BlockCollector collector(blocks);
    nvtt::OutputOptions output;
    output.setOutputHeader(false);
    output.setOutputHandler(&collector);
    nvtt::Compressor compressor;
    // A short output would leave zero bytes from the resize at the end, so the count must match
    // exactly.
    if (!compressor.process(input, compression, output) || collector.Overflowed() || collector.Written() != byteCount) {
        blocks.clear();
        return 0;
    }
    return byteCount;
}

size_t EncodeDxt1(std::vector<uint8_t>& blocks, int32_t edge, std::vector<uint8_t>&& pixels) {
    // The local takes over the caller's buffer and frees it on return, even when encoding fails.
    const std::vector<uint8_t> source = std::move(pixels);
    return EncodeDxt1Tiles(blocks, edge, 1, source);
}

}  // namespace kestrel::landsmith
