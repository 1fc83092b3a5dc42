// The graphics device as the viewer uses it: buffer and texture creation,
// clears, scenes, texture stage and sampler states, one light, materials,
// render states, transforms and the indexed draw.  Values follow the
// Direct3D 9 meanings so that the viewer's calls read as its frame does.
//
// A device starts in the Direct3D 9 default states, which the first frame
// relies on: solid fill, Gouraud shading, counter-clockwise faces culled,
// lighting on, depth test on, no specular, diffuse colour from the vertex,
// global ambient 0, no mipmap filter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "formats/bgra_image.h"
#include "vistaro/core/scene_lighting.h"
#include "vistaro/core/viewer_math.h"

namespace kestrel::vistaro {

// Result codes in the Direct3D style: 0 success, negative failure.
inline constexpr int kDeviceOk = 0;
inline constexpr int kDeviceInvalidCall = static_cast<int>(0x8876086Cu);
inline constexpr int kDeviceOutOfVideoMemory = static_cast<int>(0x8876017Cu);
inline constexpr int kDeviceLost = static_cast<int>(0x88760868u);
inline constexpr int kDeviceOutOfMemory = static_cast<int>(0x8007000Eu);
inline constexpr int kDeviceNotAvailable = static_cast<int>(0x8876086Au);
inline constexpr int kDeviceResetFailed = static_cast<int>(0x88760872u);
inline constexpr int kInvalidImageData = static_cast<int>(0x88760B59u);

// Vertex formats: position, normal, diffuse colour, texture coordinates.
inline constexpr uint32_t kFvfXyz = 0x002;
inline constexpr uint32_t kFvfNormal = 0x010;
inline constexpr uint32_t kFvfDiffuse = 0x040;
inline constexpr uint32_t kFvfTex1 = 0x100;

inline constexpr uint32_t kUsageNone = 0;
inline constexpr uint32_t kUsageWriteOnly = 0x8;

enum class MemoryPool : int { Default = 0, Managed = 1 };
enum class IndexFormat : int { Index16 = 101, Index32 = 102 };

inline constexpr uint32_t kClearTarget = 0x1;
inline constexpr uint32_t kClearZBuffer = 0x2;
inline constexpr uint32_t kClearStencil = 0x4;

enum class TextureStageState : int { ColorOp = 1, ColorArg1 = 2, ColorArg2 = 3 };
inline constexpr uint32_t kTopSelectArg1 = 2;
inline constexpr uint32_t kTopModulate = 4;
inline constexpr uint32_t kTaDiffuse = 0;
inline constexpr uint32_t kTaTexture = 2;

enum class SamplerState : int { AddressU = 1, AddressV = 2, MagFilter = 5, MinFilter = 6, MipFilter = 7 };
inline constexpr uint32_t kAddressWrap = 1;
inline constexpr uint32_t kAddressClamp = 3;
inline constexpr uint32_t kFilterNone = 0;
inline constexpr uint32_t kFilterPoint = 1;
inline constexpr uint32_t kFilterLinear = 2;
inline constexpr uint32_t kFilterAnisotropic = 3;
inline constexpr uint32_t kFilterGaussianQuad = 7;

// Texture filter capability bits.
inline constexpr uint32_t kCapsMinAnisotropic = 0x00000400;
inline constexpr uint32_t kCapsMinGaussianQuad = 0x00001000;
inline constexpr uint32_t kCapsMagAnisotropic = 0x04000000;
inline constexpr uint32_t kCapsMagGaussianQuad = 0x10000000;

enum class RenderState : int { ZEnable = 7, FillMode = 8, ShadeMode = 9, CullMode = 22, Lighting = 137 };
inline constexpr uint32_t kFillWireframe = 2;
inline constexpr uint32_t kFillSolid = 3;
inline constexpr uint32_t kShadeGouraud = 2;
inline constexpr uint32_t kCullNone = 1;
inline constexpr uint32_t kCullClockwise = 2;
inline constexpr uint32_t kCullCounterClockwise = 3;

enum class TransformState : int { View = 2, Projection = 3, World = 256 };
enum class PrimitiveType : int { TriangleList = 4 };

struct DeviceCaps {
    uint32_t textureFilterCaps = 0;
};

// A block of device memory filled through Lock and Unlock.
class DeviceBuffer {
public:
    virtual ~DeviceBuffer() = default;
    // Maps the whole buffer for writing; valid until Unlock.
    virtual int Lock(std::span<std::byte>& data) = 0;
    virtual int Unlock() = 0;
    virtual size_t Length() const = 0;
};

class DeviceVertexBuffer : public DeviceBuffer {};

class DeviceIndexBuffer : public DeviceBuffer {
public:
    virtual IndexFormat Format() const = 0;
};

class DeviceTexture {
public:
    virtual ~DeviceTexture() = default;
    virtual int Width() const = 0;
    virtual int Height() const = 0;
};

class RenderDevice {
public:
    virtual ~RenderDevice() = default;

    virtual void GetDeviceCaps(DeviceCaps& caps) = 0;

    virtual int CreateVertexBuffer(size_t length, uint32_t usage, uint32_t fvf, MemoryPool pool,
                                   std::unique_ptr<DeviceVertexBuffer>& buffer) = 0;
    virtual int CreateIndexBuffer(size_t length, uint32_t usage, IndexFormat format, MemoryPool pool,
                                  std::unique_ptr<DeviceIndexBuffer>& buffer) = 0;
    // A texture with the image (rows from the top, blue, green, red, alpha)
    // as its top level; mipLevels 0 asks for the full chain.
    virtual int CreateTexture(const BgraImage& image, int mipLevels, MemoryPool pool,
                              std::unique_ptr<DeviceTexture>& texture) = 0;

    virtual int Clear(uint32_t flags, uint32_t colour, float depth, uint32_t stencil) = 0;
    virtual int BeginScene() = 0;
    virtual int EndScene() = 0;

    virtual int SetTextureStageState(int stage, TextureStageState state, uint32_t value) = 0;
    virtual int SetSamplerState(int sampler, SamplerState state, uint32_t value) = 0;
    virtual int SetTexture(int stage, DeviceTexture* texture) = 0;

    virtual int SetLight(int index, const DirectionalLight& light) = 0;
    virtual int LightEnable(int index, bool enable) = 0;
    virtual int SetMaterial(const Material& material) = 0;

    virtual int SetFVF(uint32_t fvf) = 0;
    virtual int SetStreamSource(int stream, DeviceVertexBuffer* buffer, size_t offset, size_t stride) = 0;
    virtual int SetIndices(DeviceIndexBuffer* buffer) = 0;
    virtual int DrawIndexedPrimitive(PrimitiveType type, int baseVertex, uint32_t minIndex, uint32_t numVertices,
                                     uint32_t startIndex, uint32_t primitiveCount) = 0;

    virtual int SetRenderState(RenderState state, uint32_t value) = 0;
    virtual int SetTransform(TransformState state, const Matrix4& matrix) = 0;
};

// Creates a buffer of data.size() bytes and fills it through Lock and Unlock.
int CreateFilledVertexBuffer(RenderDevice& device, std::span<const std::byte> data, uint32_t usage, uint32_t fvf,
                             MemoryPool pool, std::unique_ptr<DeviceVertexBuffer>& buffer);
int CreateFilledIndexBuffer(RenderDevice& device, std::span<const std::byte> data, uint32_t usage,
                            IndexFormat format, MemoryPool pool, std::unique_ptr<DeviceIndexBuffer>& buffer);

}  // namespace kestrel::vistaro
