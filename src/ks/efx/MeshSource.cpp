#include "ks/efx/MeshSource.h"

#include <cmath>
#include <cstring>

#include "ks/efx/ShaderBinding.h"
#include "ks/efx/Sys.h"
#include "ks/gfx/GpuBuffer.h"
#include "ks/gfx/VertexLayout.h"
#include "ks/gfx/model/Model.h"

namespace ks::efx {

namespace {

f32 halfToFloat(u16 h) {
    const u32 sign = (h >> 15) & 1u, exponent = (h >> 10) & 0x1Fu, mantissa = h & 0x3FFu;
    f32 v;
    if (exponent == 0)
        v = std::ldexp(static_cast<f32>(mantissa), -24);
    else if (exponent == 31)
        v = mantissa != 0 ? NAN : INFINITY;
    else
        v = std::ldexp(static_cast<f32>(mantissa | 0x400u), static_cast<int>(exponent) - 25);
    return sign != 0 ? -v : v;
}

void readVector(const u8* at, u8 format, f32 out[3]) {
    if (format == 1) {
        for (int k = 0; k < 3; ++k) {
            u16 h;
            std::memcpy(&h, at + 2 * k, 2);
            out[k] = halfToFloat(h);
        }
    } else {
        std::memcpy(out, at, 12);
    }
}

} // namespace

void MeshSource::set(const MeshInfo& i, const u8* vertices, const u8* indices) {
    clear();
    info = i;
    vertexData = vertices;
    indexData = indices;
}

void MeshSource::setWithBuffers(const MeshInfo& i, const u8* vertices, const u8* indices,
                                ks::memory::MemoryPool* pool) {
    set(i, vertices, indices);
    if (pool == nullptr || vertices == nullptr) return;
    SysLock lock;
    ks::gfx::SsboDesc d;
    d.size = info.vertexCount * info.stride;
    d.data = vertices;
    vertexBuffer = ks::gfx::createSsbo(d, pool);
    if (indices != nullptr && info.indexCount != 0) {
        d.size = (info.indexCount * info.indexSize + 3u) & ~3u;
        d.data = indices;
        indexBuffer = ks::gfx::createSsbo(d, pool);
    }
}

void MeshSource::copyFrom(const MeshSource& other) {
    info = other.info;
    vertexData = other.vertexData;
    indexData = other.indexData;
    positionFormat = other.positionFormat;
    normalFormat = other.normalFormat;
    ks::gfx::assignSsbo(vertexBuffer, other.vertexBuffer);
    ks::gfx::assignSsbo(indexBuffer, other.indexBuffer);
}

void MeshSource::clear() {
    vertexData = nullptr;
    ks::gfx::releaseSsbo(vertexBuffer);
    ks::gfx::releaseSsbo(indexBuffer);
    indexData = nullptr;
    info = MeshInfo{};
}

void MeshSource::bind(const ShaderBindingContext& b, const StagePrograms& p) const {
    setStorageBuffer(b.gsPcl, p, vertexBuffer != nullptr ? vertexBuffer->address : 0,
                     vertexBuffer != nullptr ? vertexBuffer->size : 0);
    setStorageBuffer(b.gsPclIdx, p, indexBuffer != nullptr ? indexBuffer->address : 0,
                     indexBuffer != nullptr ? indexBuffer->size : 0);
    setUniformBlock(b.gsPclInf, p, &info, sizeof info);
}

void MeshSource::position(u32 i, f32 out[3]) const {
    readVector(vertexData + static_cast<u64>(i) * info.stride + info.positionOffset, positionFormat, out);
}

bool MeshSource::normal(u32 i, f32 out[3]) const {
    if (info.normalOffset == 0) return false;
    readVector(vertexData + static_cast<u64>(i) * info.stride + info.normalOffset, normalFormat, out);
    return true;
}

u32 MeshSource::corner(u32 t, u32 c) const {
    u16 v = 0;
    const u64 at = 3ull * t + c;
    if (indexData == nullptr || at >= info.indexCount) return 0;
    std::memcpy(&v, indexData + 2 * at, 2);
    return v < info.vertexCount ? v : 0;
}

bool fillMeshSource(MeshSource& source, const ks::gfx::Model& model, f32 parameter,
                    ks::memory::MemoryPool* bufferPool) {
    const ks::gfx::mdl::Mesh* mesh = model.getMeshCount() != 0 ? model.getMesh(0) : nullptr;
    if (mesh == nullptr || mesh->vertices == nullptr || mesh->vertexCount == 0 || mesh->stride < 12) {
        source.clear();
        return false;
    }
    MeshInfo info;
    info.vertexCount = mesh->vertexCount;
    info.stride = mesh->stride;
    info.indexCount = mesh->indices != nullptr ? mesh->indexCount : 0;
    info.indexSize = 2;
    const u32 normal = ks::gfx::findVertexAttribute(mesh->layout, 5);
    info.normalOffset = normal & 0xFFFFu;
    info.parameter = parameter;
    const u8* indices = info.indexCount != 0 ? mesh->indices : nullptr;
    if (bufferPool != nullptr)
        source.setWithBuffers(info, mesh->vertices, indices, bufferPool);
    else
        source.set(info, mesh->vertices, indices);
    const ks::gfx::VertexLayout& l = mesh->layout;
    source.positionFormat = l.count != 0 && l.attributes[0].formatType == 1 ? 1 : 0;
    source.normalFormat = 0;
    for (u32 a = 0; a < l.count; ++a)
        if (l.attributes[a].slot == 5) {
            // Byte normals are not read: the source hands out none.
            if (l.attributes[a].formatType > 1) source.info.normalOffset = 0;
            source.normalFormat = l.attributes[a].formatType;
            break;
        }
    return true;
}

} // namespace ks::efx
