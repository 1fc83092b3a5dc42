// The device on OpenGL 3.3 core.  Small shaders reproduce the fixed-function
// result the viewer relies on: per-vertex diffuse lighting by one
// directional light with the Direct3D 9 colour sources, the texture stage's
// modulate or select, clamped sampling without mipmaps, fill, cull and depth
// states.  Every state is applied before each draw and clear, so other GL
// users of the same context (the text renderer) need not restore theirs.
#pragma once

#include <epoxy/gl.h>

#include <list>
#include <utility>
#include <vector>

#include "vistaro/device/render_device.h"
#include "vistaro/device/triangle_run_bounds.h"

namespace kestrel::vistaro {

class GlDevice : public RenderDevice {
public:
    GlDevice();
    ~GlDevice() override;
    GlDevice(const GlDevice&) = delete;
    GlDevice& operator=(const GlDevice&) = delete;

    // Compiles the shaders in the current context; negative when it cannot.
    int Initialize();
    void SetBackBufferSize(int width, int height);
    int BackBufferWidth() const { return width_; }
    int BackBufferHeight() const { return height_; }
    // Large draws leave out the runs of triangles that lie wholly outside the
    // view, which changes no pixel; off, every triangle goes to OpenGL.
    void SetSkipHiddenRuns(bool skip) { skipHiddenRuns_ = skip; }
    // The back buffer as blue, green, red, alpha rows from the top.
    BgraImage ReadBackBuffer() const;

    void GetDeviceCaps(DeviceCaps& caps) override;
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
    void ApplyRasterStates();
    void ApplySampler();
    const TriangleRunBounds* FindRunBounds(int baseVertex, uint32_t startIndex, uint32_t primitiveCount);

    // Below this many triangles a draw goes to OpenGL whole.
    static constexpr uint32_t kMinTrianglesToMeasure = 4 * TriangleRunBounds::kTrianglesPerRun;
    static constexpr size_t kRunBoundsKept = 4;
    struct RunBoundsKey {
        uint64_t verticesId, indicesId;
        size_t offset, stride;
        int baseVertex;
        uint32_t startIndex, primitiveCount;
        bool operator==(const RunBoundsKey&) const = default;
    };
    bool skipHiddenRuns_ = true;
    // The runs of the draws seen last, the latest first.
    std::list<std::pair<RunBoundsKey, TriangleRunBounds>> runBounds_;
    std::vector<IndexRange> visibleRanges_;
    std::vector<GLsizei> rangeCounts_;
    std::vector<const void*> rangeOffsets_;
    std::vector<GLint> rangeBaseVertices_;

    GLuint program_ = 0;
    GLuint vertexArray_ = 0;
    GLuint sampler_ = 0;
    int width_ = 400;
    int height_ = 300;
    bool inScene_ = false;
    bool anisotropy_ = false;
    bool softwareRenderer_ = false;
    float maxAnisotropy_ = 1.0f;

    // Direct3D 9 start-up states.
    uint32_t fillMode_ = kFillSolid;
    uint32_t cullMode_ = kCullCounterClockwise;
    bool lighting_ = true;
    bool zEnable_ = true;
    uint32_t colorOp_ = kTopModulate;
    uint32_t colorArg1_ = kTaTexture;
    uint32_t colorArg2_ = kTaDiffuse;
    uint32_t magFilter_ = kFilterPoint;
    uint32_t minFilter_ = kFilterPoint;
    uint32_t addressU_ = kAddressWrap;
    uint32_t addressV_ = kAddressWrap;
    DirectionalLight light_;
    bool lightEnabled_ = false;
    Material material_;
    uint32_t fvf_ = 0;
    Matrix4 world_ = Matrix4::Identity();
    Matrix4 view_ = Matrix4::Identity();
    Matrix4 projection_ = Matrix4::Identity();
    DeviceVertexBuffer* stream_ = nullptr;
    size_t streamOffset_ = 0;
    size_t streamStride_ = 0;
    DeviceIndexBuffer* indices_ = nullptr;
    DeviceTexture* texture_ = nullptr;

    struct Uniforms {
        GLint worldViewProjection = -1, world = -1, lighting = -1, lightEnabled = -1, lightToward = -1,
              lightDiffuse = -1, lightAmbient = -1, materialDiffuse = -1, materialAmbient = -1,
              materialEmissive = -1, vertexColour = -1, colorOp = -1, arg1 = -1, arg2 = -1, hasTexture = -1,
              sampler = -1;
    } uniforms_;
};

}  // namespace kestrel::vistaro
