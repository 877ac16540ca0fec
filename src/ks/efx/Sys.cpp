#include "ks/efx/Sys.h"

#include <new>

#include "ks/efx/Resource.h"
#include "ks/memory/MemoryPool.h"

namespace ks::efx {

Vertex* GeometryRenderer::openStream(u32 capacity) {
    if (sys == nullptr || openVertices != nullptr || stripCount == MaxStrips || capacity == 0) return nullptr;
    openVertices = sys->allocateVertices(capacity);
    openCapacity = openVertices != nullptr ? capacity : 0;
    return openVertices;
}

void GeometryRenderer::closeStream(u32 written) {
    if (openVertices == nullptr) return;
    if (written > openCapacity) written = openCapacity;
    if (written != 0) {
        strips[stripCount++] = Strip{openVertices, written};
        sys->profiler.verticesWritten += written;
    }
    openVertices = nullptr;
    openCapacity = 0;
}

void GeometryRenderer::bindResource(Resource* resource) {
    if (resource == nullptr) {
        boundResourceId = 0xFFFFFFFFu;
        return;
    }
    resource->addReference();
    boundResourceId = resource->getId();
    resource->releaseReference();
}

void GeometryRenderer::setValues(const u32 v[4]) {
    for (int i = 0; i < 4; ++i)
        values[i] = v[i];
}

void GeometryRenderer::setResourceIndex(i32 index, u32 parameter) {
    resourceIndex = index;
    if (parameter != resourceParameter) {
        resourceParameter = parameter;
        resourceChanged = 1;
    }
}

bool GeometryRenderer::submit(u16 layer) {
    if (sys == nullptr) return false;
    return sys->submitBatch(DrawBatch{DrawBatch::KindGeometry, layer, -1, this});
}

void GeometryRenderer::beginFrame() {
    stripCount = 0;
    openVertices = nullptr;
    openCapacity = 0;
    resourceChanged = 0;
}

Sys::~Sys() {
    releaseShared();
}

bool Sys::setup(u32 instanceCapacity, u32 rendererCount_, u32 vertexCapacity_, ks::memory::MemoryPool* pool_) {
    releaseShared();
    if (pool_ == nullptr) return false;
    pool = pool_;
    factory.setPool(pool_);
    batchCapacity = instanceCapacity + rendererCount_;
    batches = static_cast<DrawBatch*>(pool->allocate(u64(batchCapacity) * sizeof(DrawBatch), 8));
    if (rendererCount_ != 0) {
        void* block = pool->allocate(u64(rendererCount_) * sizeof(GeometryRenderer), 16);
        if (block != nullptr) {
            renderers = static_cast<GeometryRenderer*>(block);
            for (u32 i = 0; i < rendererCount_; ++i) {
                ::new (&renderers[i]) GeometryRenderer();
                renderers[i].sys = this;
            }
            rendererCount = rendererCount_;
        }
    }
    if (vertexCapacity_ != 0) {
        arena = static_cast<Vertex*>(pool->allocate(u64(vertexCapacity_) * sizeof(Vertex), 16));
        if (arena != nullptr) vertexCapacity = vertexCapacity_;
    }
    if (batches == nullptr || (rendererCount_ != 0 && renderers == nullptr) ||
        (vertexCapacity_ != 0 && arena == nullptr)) {
        releaseShared();
        return false;
    }
    return true;
}

void Sys::releaseShared() {
    if (pool == nullptr) return;
    if (renderers != nullptr) {
        for (u32 i = 0; i < rendererCount; ++i)
            renderers[i].~GeometryRenderer();
        pool->free(renderers);
    }
    if (arena != nullptr) pool->free(arena);
    if (batches != nullptr) pool->free(batches);
    renderers = nullptr;
    rendererCount = renderersInUse = 0;
    arena = nullptr;
    vertexCapacity = verticesUsed = 0;
    batches = nullptr;
    batchCapacity = batchCount = 0;
}

void Sys::beginFrame() {
    verticesUsed = 0;
    batchCount = 0;
    profiler.reset();
    for (u32 i = 0; i < rendererCount; ++i)
        renderers[i].beginFrame();
}

GeometryRenderer* Sys::acquireRenderer() {
    for (u32 i = 0; i < rendererCount; ++i) {
        if (renderers[i].inUse) continue;
        renderers[i].inUse = 1;
        renderers[i].beginFrame();
        renderers[i].boundResourceId = 0xFFFFFFFFu;
        renderers[i].mode = 0;
        renderers[i].resourceIndex = -1;
        renderers[i].resourceParameter = 0;
        renderers[i].worldMatrix = Matrix44::identity();
        ++renderersInUse;
        return &renderers[i];
    }
    return nullptr;
}

void Sys::releaseRenderer(GeometryRenderer* renderer) {
    if (renderer == nullptr || renderers == nullptr || renderer < renderers || renderer >= renderers + rendererCount ||
        !renderer->inUse)
        return;
    renderer->inUse = 0;
    --renderersInUse;
}

Vertex* Sys::allocateVertices(u32 count) {
    if (count > vertexCapacity - verticesUsed) {
        ++profiler.streamsRefused;
        return nullptr;
    }
    Vertex* v = arena + verticesUsed;
    verticesUsed += count;
    return v;
}

bool Sys::submitBatch(const DrawBatch& batch) {
    if (batchCount == batchCapacity) {
        ++profiler.batchesDropped;
        return false;
    }
    batches[batchCount++] = batch;
    ++profiler.batchesSubmitted;
    return true;
}

} // namespace ks::efx
