#include "ks/gfx/Geometry.h"

#include <cstdio>
#include <cstring>

#include "ks/gfx/DrawContext.h"
#include "ks/gfx/Primitive.h"
#include "ks/gfx/RenderDev.h"
#include "ks/memory/MemoryPool.h"
#include "nn/diag/Log.h"

namespace ks::gfx {

namespace {

constexpr u32 kDeviceAlignment = 256;

bool refuse(const char* name, const char* why) {
    nn::diag::LogVerbose(0, "gfx: geometry \"%s\" refused: %s", name != nullptr ? name : "", why);
    return false;
}

u64 alignUp(u64 v, u64 a) {
    return (v + a - 1) / a * a;
}

} // namespace

u64 geometryDataSize(u32 vertexCount, u16 stride, u32 indexCount) {
    return alignUp(u64{vertexCount} * stride, 8) + alignUp(u64{indexCount} * 2, 8);
}

GeometryCoreBase::~GeometryCoreBase() {
    release();
}

void GeometryCoreBase::release() {
    if (deviceBlock != 0) {
        // The GPU may still read it for the frames in flight.
        RenderDev::getInstance().releasePoolMemoryLater(RenderDev::PoolGeneral, deviceBlock);
        deviceBlock = 0;
    }
    if (ownedBlock != nullptr) {
        ownedAllocator->free(ownedBlock);
        ownedBlock = nullptr;
        ownedAllocator = nullptr;
    }
    vertexData = nullptr;
    indexData = nullptr;
    vertexCount = indexCount = 0;
    vertexAddress = indexAddress = 0;
    vertexOffset = 0;
    perInstance = 0;
    uploadSerial = 0;
    uploadPending = 0;
    valid = 0;
}

bool GeometryCoreBase::build(const GeometryDesc& d, ks::memory::MemoryPool* pool, const char* name) {
    release();
    u32 platform = 0;
    if (!toNvnPrimitive(d.primitiveType, &platform)) return refuse(name, "the primitive type draws nothing");
    if (d.stride == 0 || d.vertices == nullptr || d.vertexCount == 0) return refuse(name, "no vertex data");
    if (u64{d.vertexCount} * d.stride > d.vertexBytes) return refuse(name, "more vertices than the buffer holds");
    if (d.layout != nullptr && d.layout->stride > d.stride) return refuse(name, "the layout is wider than a vertex");
    if (d.indexCount != 0) {
        if (d.indices == nullptr || u64{d.indexCount} * 2 > d.indexBytes)
            return refuse(name, "more indices than the buffer holds");
        for (u32 i = 0; i < d.indexCount; ++i)
            if (d.indices[i] >= d.vertexCount) return refuse(name, "an index names a vertex past the last");
    }

    const u64 vertexSize = u64{d.vertexCount} * d.stride;
    const u64 indexSize = u64{d.indexCount} * 2;
    vertexData = d.vertices;
    indexData = d.indexCount != 0 ? d.indices : nullptr;
    if ((d.flags & GeometryDesc::FlagCopy) != 0) {
        if (pool == nullptr) return refuse(name, "no memory for its copy");
        auto* block = static_cast<u8*>(pool->allocate(alignUp(vertexSize, 16) + indexSize, 16));
        if (block == nullptr) return refuse(name, "no memory for its copy");
        std::memcpy(block, d.vertices, vertexSize);
        if (indexSize != 0) std::memcpy(block + alignUp(vertexSize, 16), d.indices, indexSize);
        ownedBlock = block;
        ownedAllocator = pool;
        vertexData = block;
        indexData = indexSize != 0 ? reinterpret_cast<const u16*>(block + alignUp(vertexSize, 16)) : nullptr;
    }
    vertexCount = d.vertexCount;
    indexCount = d.indexCount;
    vertexOffset = d.vertexOffset;
    perInstance = d.perInstance;
    stride = d.stride;
    layout = d.layout;
    primitiveType = d.primitiveType;
    nvnPrimitive = platform;
    flags = d.flags;
    uploadPending = 1;
    valid = 1;
    return true;
}

bool GeometryCoreBase::upload(RenderDev& device) {
    if (!valid) return false;
    const bool dynamic = (flags & GeometryDesc::FlagDynamic) != 0;
    // A dynamic copy lasts while the frame's upload slice does.
    if (dynamic && uploadSerial != device.getFrameUploadSerial()) uploadPending = 1;
    if (!uploadPending) return true;
    const u64 vertexSize = u64{vertexCount} * stride;
    const u64 indexOffset = alignUp(vertexSize, 8);
    const u64 total = geometryDataSize(vertexCount, stride, indexCount);
    if (total > 0xFFFFFFFFull) return false;
    if (dynamic) {
        // No room left in this frame's slice: not drawn this frame.
        u64 gpu = 0;
        u8* cpu = device.allocateFrameUpload(static_cast<u32>(total), 16, &gpu);
        if (cpu == nullptr) return false;
        std::memcpy(cpu, vertexData, vertexSize);
        if (indexCount != 0) std::memcpy(cpu + indexOffset, indexData, u64{indexCount} * 2);
        device.flushFrameUpload(cpu, static_cast<u32>(total));
        vertexAddress = gpu;
        indexAddress = indexCount != 0 ? gpu + indexOffset : 0;
        uploadSerial = device.getFrameUploadSerial();
        uploadPending = 0;
        return true;
    }
    const u32 block = device.allocatePoolMemory(RenderDev::PoolGeneral, static_cast<u32>(total), kDeviceAlignment);
    if (block == 0) return false;
    u8* cpu = device.getPoolCpuAddress(RenderDev::PoolGeneral, block);
    std::memcpy(cpu, vertexData, vertexSize);
    if (indexCount != 0) std::memcpy(cpu + indexOffset, indexData, u64{indexCount} * 2);
    device.flushPoolMemory(RenderDev::PoolGeneral, block, static_cast<u32>(total));
    vertexAddress = device.getPoolGpuAddress(RenderDev::PoolGeneral, block);
    indexAddress = indexCount != 0 ? vertexAddress + indexOffset : 0;
    if (deviceBlock != 0) device.releasePoolMemoryLater(RenderDev::PoolGeneral, deviceBlock);
    deviceBlock = block;
    if ((flags & GeometryDesc::FlagFrameOnly) != 0) {
        // Drawn this frame only: the block goes back once the frames in flight are done.
        device.releasePoolMemoryLater(RenderDev::PoolGeneral, deviceBlock);
        deviceBlock = 0;
    }
    uploadPending = 0;
    return true;
}

void GeometryCoreBase::bind(GeometryCore& r) const {
    r.primitiveType = primitiveType;
    r.nvnPrimitive = nvnPrimitive;
    r.layout = layout;
    r.vertexCount = vertexCount;
    r.vertexOffset = vertexOffset;
    r.vertexAddress = vertexAddress;
    r.indexCount = indexCount != 0 ? indexCount : vertexCount;
    r.indexAddress = indexCount != 0 ? indexAddress : 0;
    r.indexFormat = 1;
    r.bytesPerIndex = indexStride;
    r.stride = stride;
    r.streamStride = stride;
    // One stream state per stride.
    r.streamStateId = 0x10000u | stride;
    r.vertexBytes = static_cast<u32>(u64{vertexCount} * stride);
    r.indexBytes = indexCount * 2u;
    r.perInstance = perInstance;
    r.dynamic = (flags & GeometryDesc::FlagDynamic) != 0 ? 1 : 0;
    r.drawCount = r.indexCount;
    r.flags = uploadPending != 0 ? static_cast<u8>(r.flags | 1u) : static_cast<u8>(r.flags & ~1u);
    r.ready = valid != 0 && uploadPending == 0 ? 1 : 0;
}

bool Geometry::build(const GeometryStreamsDesc& d, const char* name) {
    core.release();
    if (d.vertices == nullptr || d.vertices->getData() == nullptr) return false;
    const VertexLayout& layout = d.vertices->getLayout();
    GeometryDesc g;
    g.primitiveType = d.primitiveType;
    g.vertices = d.vertices->getData();
    g.vertexCount = d.vertices->getCount();
    g.stride = layout.stride;
    g.vertexBytes = u64{g.vertexCount} * g.stride;
    g.layout = &layout;
    g.perInstance = d.vertices->isPerInstance() ? 1 : 0;
    if (d.indices != nullptr && d.indices->getData() != nullptr) {
        if (d.indices->getFormat() != 1) return refuse(name, "only 16-bit indices are drawn");
        g.indices = static_cast<const u16*>(d.indices->getData());
        g.indexCount = d.indices->getCount();
        g.indexBytes = u64{g.indexCount} * 2;
        g.vertexOffset = d.indices->getVertexOffset();
    }
    // Render-thread data is copied once like any static geometry's.
    if (d.dynamic != 0 && d.renderThread == 0) g.flags |= GeometryDesc::FlagDynamic;
    return core.build(g, nullptr, name);
}

void Geometry::draw(DrawContext& ctx) {
    if (ctx.device != nullptr) drawOn(*ctx.device);
}

void Geometry::drawOn(RenderDev& device) {
    if (!core.isValid() || !device.isReady()) return;
    if (!core.upload(device)) return;
    GeometryCore record;
    core.bind(record);
    device.drawGeometry(record, 0);
}

} // namespace ks::gfx
