// A device that draws nothing and writes down every call, one line each, so
// that tests can check a frame's calls and their order without a GPU.  It
// keeps the states it was given, and can be told to fail a scene's start or
// a buffer's creation.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "vistaro/device/render_device.h"

namespace kestrel::vistaro {

class RecordingDevice : public RenderDevice {
public:
    // Calls since the last ClearLog, such as "SetRenderState(FillMode,2)".
    const std::vector<std::string>& Log() const { return log_; }
    void ClearLog() { log_.clear(); }
    // Index of the first logged call starting with prefix, or -1.
    int Find(const std::string& prefix, int from = 0) const;

    bool failBeginScene = false;
    bool failBufferCreation = false;
    DeviceCaps caps;

    std::map<RenderState, uint32_t> renderStates;
    DirectionalLight light;
    bool lightEnabled = false;
    Material material;
    std::map<TransformState, Matrix4> transforms;
    int buffersAlive = 0;  // created and not yet destroyed
    int texturesAlive = 0;

    void GetDeviceCaps(DeviceCaps& out) override;
    int CreateVertexBuffer(size_t length, uint32_t usage, uint32_t fvf, MemoryPool pool,
                           std::unique_ptr<DeviceVertexBuffer>& buffer) override;
    int CreateIndexBuffer(size_t length, uint32_t usage, IndexFormat format, MemoryPool pool,
                          std::unique_ptr<DeviceIndexBuffer>& buffer) override;
    int CreateTexture(const BgraImage& image, int mipLevels, MemoryPool pool,
                      std::unique_ptr<DeviceTexture>& texture) override;
    int Clear(uint32_t flags, uint32_t colour, float depth, uint32_t stencil) override;
    int BeginScene() override;
    int EndScene() override;
    int SetTextureStageState(int stage, TextureStageState state, uint32_t value) override;
    int SetSamplerState(int sampler, SamplerState state, uint32_t value) override;
    int SetTexture(int stage, DeviceTexture* texture) override;
    int SetLight(int index, const DirectionalLight& light) override;
    int LightEnable(int index, bool enable) override;
    int SetMaterial(const Material& material) override;
    int SetFVF(uint32_t fvf) override;
    int SetStreamSource(int stream, DeviceVertexBuffer* buffer, size_t offset, size_t stride) override;
    int SetIndices(DeviceIndexBuffer* buffer) override;
    int DrawIndexedPrimitive(PrimitiveType type, int baseVertex, uint32_t minIndex, uint32_t numVertices,
                             uint32_t startIndex, uint32_t primitiveCount) override;
    int SetRenderState(RenderState state, uint32_t value) override;
    int SetTransform(TransformState state, const Matrix4& matrix) override;

private:
    void Record(std::string line) { log_.push_back(std::move(line)); }
    std::vector<std::string> log_;
};

}  // namespace kestrel::vistaro
