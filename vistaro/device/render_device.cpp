/*
 * Creates a vertex or index buffer exactly as long as the given data and copies the data in
 * through one Lock and Unlock. Negative codes from creation, Lock or Unlock go straight back to
 * the caller. If filling fails, the new buffer still stays in the caller's pointer.
 */
#include "vistaro/device/render_device.h"

#include <algorithm>

namespace kestrel::vistaro {

namespace {

int Fill(DeviceBuffer& buffer, std::span<const std::byte> data) {
    std::span<std::byte> target;
    if (const int code = buffer.Lock(target); code < 0) return code;
    if (target.size() < data.size()) {
        // The lock is released on this path too, so a refused buffer isn't left mapped.
        buffer.Unlock();
        return kDeviceInvalidCall;
    }
    std::copy(data.begin(), data.end(), target.begin());
    return buffer.Unlock();
}

}  // namespace

int CreateFilledVertexBuffer(RenderDevice& device, std::span<const std::byte> data, uint32_t usage, uint32_t fvf,
                             MemoryPool pool, std::unique_ptr<DeviceVertexBuffer>& buffer) {
    if (const int code = device.CreateVertexBuffer(data.size(), usage, fvf, pool, buffer); code < 0) return code;
    return Fill(*buffer, data);
}

int CreateFilledIndexBuffer(RenderDevice& device, std::span<const std::byte> data, uint32_t usage,
                            IndexFormat format, MemoryPool pool, std::unique_ptr<DeviceIndexBuffer>& buffer) {
    if (const int code = device.CreateIndexBuffer(data.size(), usage, format, pool, buffer); code < 0) return code;
    return Fill(*buffer, data);
}

}  // namespace kestrel::vistaro
