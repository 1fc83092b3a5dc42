/*
 * Stands in for a real device without drawing: each device call is written down as one line of
 * text, and the latest light, material, render states and transforms are kept for inspection. Find
 * searches those lines by their beginning. The failure switches make creating buffers or beginning
 * a scene fail, but the call is recorded first, so the attempt still shows. Buffers and textures
 * count themselves in the device's counters through references, so the device must outlive them.
 */
#include "vistaro/device/recording_device.h"

#include <cstdio>

namespace kestrel::vistaro {

namespace {

// Pads to eight capital digits without a prefix, so 255 becomes 000000FF and text to be matched
// has a fixed width.
std::string Hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", value);
    return text;
}

// Names make the log readable and independent of the enum's numeric values. The question mark
// covers a value cast from outside the enum.
const char* Name(RenderState state) {
    switch (state) {
        case RenderState::ZEnable: return "ZEnable";
        case RenderState::FillMode: return "FillMode";
        case RenderState::ShadeMode: return "ShadeMode";
        case RenderState::CullMode: return "CullMode";
        case RenderState::Lighting: return "Lighting";
    }
    return "?";
}

const char* Name(TextureStageState state) {
    switch (state) {
        case TextureStageState::ColorOp: return "ColorOp";
        case TextureStageState::ColorArg1: return "ColorArg1";
        case TextureStageState::ColorArg2: return "ColorArg2";
    }
    return "?";
}

const char* Name(SamplerState state) {
    switch (state) {
        case SamplerState::AddressU: return "AddressU";
        case SamplerState::AddressV: return "AddressV";
        case SamplerState::MagFilter: return "MagFilter";
        case SamplerState::MinFilter: return "MinFilter";
        case SamplerState::MipFilter: return "MipFilter";
    }
    return "?";
}

const char* Name(TransformState state) {
    switch (state) {
        case TransformState::View: return "View";
        case TransformState::Projection: return "Projection";
        case TransformState::World: return "World";
    }
    return "?";
}

// Plain memory with the same lock rules as a real buffer: locking twice or unlocking an unlocked
// buffer fails. The count of living buffers rises and falls with its lifetime; copying is
// forbidden because a copy would lower the count without having raised it.
class RecordedBuffer {
public:
    // The bytes start as zeros. The count goes up in the body, after the allocation, so a failed
    // allocation leaves it unchanged.
    RecordedBuffer(size_t length, int& alive) : bytes_(length), alive_(alive) { ++alive_; }
    ~RecordedBuffer() { --alive_; }
    RecordedBuffer(const RecordedBuffer&) = delete;
    RecordedBuffer& operator=(const RecordedBuffer&) = delete;

    int Lock(std::span<std::byte>& data) {
        if (locked_) return kDeviceInvalidCall;
        locked_ = true;
        // The vector never changes size, so each Lock shows the same memory with whatever was
        // written before.
        data = bytes_;
        return kDeviceOk;
    }
    int Unlock() {
        if (!locked_) return kDeviceInvalidCall;
        locked_ = false;
        return kDeviceOk;
    }
    size_t Length() const { return bytes_.size(); }

private:
    std::vector<std::byte> bytes_;
    bool locked_ = false;
    int& alive_;
};

class RecordedVertexBuffer : public DeviceVertexBuffer {
public:
    RecordedVertexBuffer(size_t length, int& alive) : buffer_(length, alive) {}
    int Lock(std::span<std::byte>& data) override { return buffer_.Lock(data); }
    int Unlock() override { return buffer_.Unlock(); }
    size_t Length() const override { return buffer_.Length(); }

private:
    RecordedBuffer buffer_;
};

class RecordedIndexBuffer : public DeviceIndexBuffer {
public:
    RecordedIndexBuffer(size_t length, IndexFormat format, int& alive) : buffer_(length, alive), format_(format) {}
    int Lock(std::span<std::byte>& data) override { return buffer_.Lock(data); }
    int Unlock() override { return buffer_.Unlock(); }
    size_t Length() const override { return buffer_.Length(); }
    IndexFormat Format() const override { return format_; }

private:
    RecordedBuffer buffer_;
    IndexFormat format_;
};

// Keeps only the size; the pixels are not stored. It is counted like the buffers, but in the
// counter for textures.
class RecordedTexture : public DeviceTexture {
public:
    RecordedTexture(int width, int height, int& alive) : width_(width), height_(height), alive_(alive) { ++alive_; }
    ~RecordedTexture() override { --alive_; }
    RecordedTexture(const RecordedTexture&) = delete;
    RecordedTexture& operator=(const RecordedTexture&) = delete;
    int Width() const override { return width_; }
    int Height() const override { return height_; }

private:
    int width_;
    int height_;
    int& alive_;
};

}  // namespace

// Returns the position of the first line at or after from that begins with the prefix, or -1. A
// negative from counts as 0. To step through repeated calls, pass the last result plus 1: with
// BeginScene(), Clear(...), EndScene() logged, "Clear" is found at 1 from 0, and from 2 the answer
// is -1.
int RecordingDevice::Find(const std::string& prefix, int from) const {
    for (size_t k = static_cast<size_t>(from < 0 ? 0 : from); k < log_.size(); ++k) {
        // Searching backwards from position 0 tests the start of the line alone, without scanning
        // the rest.
        if (log_[k].rfind(prefix, 0) == 0) return static_cast<int>(k);
    }
    return -1;
}

void RecordingDevice::GetDeviceCaps(DeviceCaps& out) {
    Record("GetDeviceCaps()");
    // Answers with the public caps field, so whatever was put there beforehand decides what the
    // caller believes the device can do.
    out = caps;
}

int RecordingDevice::CreateVertexBuffer(size_t length, uint32_t usage, uint32_t fvf, MemoryPool pool,
                                        std::unique_ptr<DeviceVertexBuffer>& buffer) {
    // The vertex format is written in hexadecimal and the rest in decimal: a format of 18 reads as
    // 00000012.
    Record("CreateVertexBuffer(" + std::to_string(length) + "," + std::to_string(usage) + "," + Hex(fvf) + "," +
           std::to_string(static_cast<int>(pool)) + ")");
    // The caller's pointer is left untouched on this path.
    if (failBufferCreation) return kDeviceOutOfVideoMemory;
    buffer = std::make_unique<RecordedVertexBuffer>(length, buffersAlive);
    return kDeviceOk;
}

int RecordingDevice::CreateIndexBuffer(size_t length, uint32_t usage, IndexFormat format, MemoryPool pool,
                                       std::unique_ptr<DeviceIndexBuffer>& buffer) {
    Record("CreateIndexBuffer(" + std::to_string(length) + "," + std::to_string(usage) + "," +
           std::to_string(static_cast<int>(format)) + "," + std::to_string(static_cast<int>(pool)) + ")");
    if (failBufferCreation) return kDeviceOutOfVideoMemory;
    buffer = std::make_unique<RecordedIndexBuffer>(length, format, buffersAlive);
    return kDeviceOk;
}

// Accepts any size and does not compare it with the pixel data, and the switch for failing buffers
// does not apply to it.
int RecordingDevice::CreateTexture(const BgraImage& image, int mipLevels, MemoryPool pool,
                                   std::unique_ptr<DeviceTexture>& texture) {
    Record("CreateTexture(" + std::to_string(image.width) + "x" + std::to_string(image.height) + "," +
           std::to_string(mipLevels) + "," + std::to_string(static_cast<int>(pool)) + ")");
    texture = std::make_unique<RecordedTexture>(image.width, image.height, texturesAlive);
    return kDeviceOk;
}

int RecordingDevice::Clear(uint32_t flags, uint32_t colour, float depth, uint32_t stencil) {
    char text[96];
    // %g drops needless zeros, so a depth of 1.0 is logged as 1, as in Clear(3,FF000000,1,0).
    std::snprintf(text, sizeof text, "Clear(%u,%s,%g,%u)", flags, Hex(colour).c_str(), static_cast<double>(depth),
                  stencil);
    Record(text);
    return kDeviceOk;
}

int RecordingDevice::BeginScene() {
    Record("BeginScene()");
    return failBeginScene ? kDeviceLost : kDeviceOk;
}

// Does not check for a matching BeginScene; the order can be read from the log.
int RecordingDevice::EndScene() {
    Record("EndScene()");
    return kDeviceOk;
}

int RecordingDevice::SetTextureStageState(int stage, TextureStageState state, uint32_t value) {
    Record("SetTextureStageState(" + std::to_string(stage) + "," + Name(state) + "," + std::to_string(value) + ")");
    return kDeviceOk;
}

int RecordingDevice::SetSamplerState(int sampler, SamplerState state, uint32_t value) {
    Record("SetSamplerState(" + std::to_string(sampler) + "," + Name(state) + "," + std::to_string(value) + ")");
    return kDeviceOk;
}

// The pointer is only tested for null and not kept, so the log tells whether a texture was set but
// not which one.
int RecordingDevice::SetTexture(int stage, DeviceTexture* texture) {
    Record("SetTexture(" + std::to_string(stage) + "," + (texture ? "texture" : "none") + ")");
    return kDeviceOk;
}

int RecordingDevice::SetLight(int index, const DirectionalLight& value) {
    Record("SetLight(" + std::to_string(index) + ")");
    // Kept whatever the index, so a light set at another index replaces this one too; the index is
    // in the log alone.
    light = value;
    return kDeviceOk;
}

int RecordingDevice::LightEnable(int index, bool enable) {
    Record("LightEnable(" + std::to_string(index) + "," + (enable ? "1" : "0") + ")");
    lightEnabled = enable;
    return kDeviceOk;
}

int RecordingDevice::SetMaterial(const Material& value) {
    char text[64];
    // Only the emissive colour goes into the log; the whole material is kept below. A float
    // printed with %g takes at most 12 characters, so the line has at most 60 and fits.
    std::snprintf(text, sizeof text, "SetMaterial(emissive=%g,%g,%g)", static_cast<double>(value.emissive.r),
                  static_cast<double>(value.emissive.g), static_cast<double>(value.emissive.b));
    Record(text);
    material = value;
    return kDeviceOk;
}

int RecordingDevice::SetFVF(uint32_t fvf) {
    Record("SetFVF(" + Hex(fvf) + ")");
    return kDeviceOk;
}

int RecordingDevice::SetStreamSource(int stream, DeviceVertexBuffer* buffer, size_t offset, size_t stride) {
    Record("SetStreamSource(" + std::to_string(stream) + "," + (buffer ? "buffer" : "none") + "," +
           std::to_string(offset) + "," + std::to_string(stride) + ")");
    return kDeviceOk;
}

int RecordingDevice::SetIndices(DeviceIndexBuffer* buffer) {
    Record(std::string("SetIndices(") + (buffer ? "buffer" : "none") + ")");
    return kDeviceOk;
}

// Draws are accepted in any state, even without buffers or a scene; all six arguments are logged
// in the order given.
int RecordingDevice::DrawIndexedPrimitive(PrimitiveType type, int baseVertex, uint32_t minIndex,
                                          uint32_t numVertices, uint32_t startIndex, uint32_t primitiveCount) {
    Record("DrawIndexedPrimitive(" + std::to_string(static_cast<int>(type)) + "," + std::to_string(baseVertex) +
           "," + std::to_string(minIndex) + "," + std::to_string(numVertices) + "," + std::to_string(startIndex) +
           "," + std::to_string(primitiveCount) + ")");
    return kDeviceOk;
}

int RecordingDevice::SetRenderState(RenderState state, uint32_t value) {
    Record(std::string("SetRenderState(") + Name(state) + "," + std::to_string(value) + ")");
    // Holds the latest value for each state, while the log keeps the whole sequence.
    renderStates[state] = value;
    return kDeviceOk;
}

int RecordingDevice::SetTransform(TransformState state, const Matrix4& matrix) {
    char text[96];
    // Row 3 is the translation in the row vector layout, so moving the world by (10, 0, -5) logs
    // SetTransform(World,10,0,-5). Rotation and scale do not show in the line; look for them in
    // the matrix kept below.
    std::snprintf(text, sizeof text, "SetTransform(%s,%g,%g,%g)", Name(state), static_cast<double>(matrix.m[3][0]),
                  static_cast<double>(matrix.m[3][1]), static_cast<double>(matrix.m[3][2]));
    Record(text);
    transforms[state] = matrix;
    return kDeviceOk;
}

}  // namespace kestrel::vistaro
