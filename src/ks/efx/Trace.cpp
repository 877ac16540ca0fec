#include "ks/efx/Trace.h"

#include <cstring>
#include <new>

#include "ks/memory/Allocation.h"
#include "ks/memory/MemoryPool.h"

namespace ks::efx {

void TraceResource::operator delete(void* p) {
    ks::memory::free(p);
}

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
        sys->counts.verticesWritten += written;
    }
    openVertices = nullptr;
    openCapacity = 0;
}

void GeometryRenderer::bindResource(TraceResource* resource) {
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

TraceGeometry::~TraceGeometry() {
    releaseShared();
}

bool TraceGeometry::setup(u32 instanceCapacity, u32 rendererCount_, u32 vertexCapacity_, ks::memory::MemoryPool* pool_) {
    releaseShared();
    if (pool_ == nullptr) return false;
    pool = pool_;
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

void TraceGeometry::releaseShared() {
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

void TraceGeometry::beginFrame() {
    verticesUsed = 0;
    batchCount = 0;
    counts.reset();
    for (u32 i = 0; i < rendererCount; ++i)
        renderers[i].beginFrame();
}

GeometryRenderer* TraceGeometry::acquireRenderer() {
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

void TraceGeometry::releaseRenderer(GeometryRenderer* renderer) {
    if (renderer == nullptr || renderers == nullptr || renderer < renderers || renderer >= renderers + rendererCount ||
        !renderer->inUse)
        return;
    renderer->inUse = 0;
    --renderersInUse;
}

Vertex* TraceGeometry::allocateVertices(u32 count) {
    if (count > vertexCapacity - verticesUsed) {
        ++counts.streamsRefused;
        return nullptr;
    }
    Vertex* v = arena + verticesUsed;
    verticesUsed += count;
    return v;
}

bool TraceGeometry::submitBatch(const DrawBatch& batch) {
    if (batchCount == batchCapacity) {
        ++counts.batchesDropped;
        return false;
    }
    batches[batchCount++] = batch;
    ++counts.batchesSubmitted;
    return true;
}


void Trace::operator delete(void* p) {
    ks::memory::free(p);
}

Trace::Trace(const TraceDesc& d, GeometryRenderer* renderer_)
    : rows(d.rows), strandsPerRow(d.strandsPerRow), pointsPerStrand(d.pointsPerStrand),
      subdivision(d.subdivision < 1 ? 1 : d.subdivision),
      pointLifetime(d.pointLifetime), color{d.color[0], d.color[1], d.color[2], d.color[3]}, layer(d.layer),
      mode(d.mode), values{d.values[0], d.values[1], d.values[2], d.values[3]}, resource(d.resource),
      resourceIndex(d.resourceIndex), resourceParameter(d.resourceParameter), renderer(renderer_) {
    if (resource != nullptr) resource->addReference();
}

Trace* Trace::create(ks::memory::MemoryPool* pool, const TraceDesc& d, GeometryRenderer* renderer) {
    if (pool == nullptr) return nullptr;
    // Counts that would overflow the blocks below are refused outright.
    if (d.rows > 64 || d.strandsPerRow > 64 || d.pointsPerStrand > 4096 || d.subdivision > 16) return nullptr;
    void* memory = pool->allocate(sizeof(Trace), 16);
    if (memory == nullptr) return nullptr;
    Trace* t = ::new (memory) Trace(d, renderer);
    const u64 strands = u64(t->rows) * t->strandsPerRow;
    const u64 pointCount = strands * t->pointsPerStrand;
    bool ok = true;
    if (pointCount != 0) {
        t->points = static_cast<TracePoint*>(pool->allocateZeroed(pointCount * sizeof(TracePoint), 16));
        ok = t->points != nullptr;
    }
    if (ok && strands != 0) {
        t->origins = static_cast<f32*>(pool->allocateZeroed(strands * 3 * sizeof(f32), 16));
        ok = t->origins != nullptr;
    }
    if (ok && t->subdivision >= 2 && pointCount != 0) {
        t->interpolatedPositions =
            static_cast<f32*>(pool->allocateZeroed(pointCount * (t->subdivision - 1) * 3 * sizeof(f32), 16));
        ok = t->interpolatedPositions != nullptr;
    }
    if (!ok) {
        t->renderer = nullptr; // still the caller's
        delete t;
        return nullptr;
    }
    return t;
}

Trace::~Trace() {
    ks::memory::free(points);
    ks::memory::free(origins);
    ks::memory::free(interpolatedPositions);
    if (renderer != nullptr) {
        if (TraceGeometry* sys = TraceGeometry::getInstance()) sys->releaseRenderer(renderer);
    }
    if (resource != nullptr) resource->releaseReference();
}

void Trace::setOrigin(u32 row, u32 strand, const f32 position[3]) {
    if (row >= rows || strand >= strandsPerRow || origins == nullptr) return;
    std::memcpy(origins + strandIndex(row, strand) * 3, position, 3 * sizeof(f32));
}

TracePoint* Trace::getPoints(u32 row, u32 strand) {
    if (row >= rows || strand >= strandsPerRow || points == nullptr) return nullptr;
    return points + u64(strandIndex(row, strand)) * pointsPerStrand;
}

bool Trace::isFinished() const {
    if (emitting) return false;
    const u64 n = u64(rows) * strandsPerRow * pointsPerStrand;
    for (u64 i = 0; i < n; ++i)
        if (points[i].state == 1) return false;
    return true;
}

void Trace::step(f32 dt) {
    if (points == nullptr || pointsPerStrand == 0) return;
    const u32 strands = rows * strandsPerRow;
    for (u32 s = 0; s < strands; ++s) {
        TracePoint* ring = points + u64(s) * pointsPerStrand;
        for (u32 i = 0; i < pointsPerStrand; ++i) {
            if (ring[i].state != 1) continue;
            ring[i].age += dt;
            if (ring[i].age >= pointLifetime) ring[i].state = 0;
        }
    }
    if (!emitting) return;
    const u32 slot = head;
    const u32 previous = (slot == 0 ? pointsPerStrand : slot) - 1;
    for (u32 s = 0; s < strands; ++s) {
        TracePoint* ring = points + u64(s) * pointsPerStrand;
        TracePoint& p = ring[slot];
        std::memcpy(p.position, origins + u64(s) * 3, 3 * sizeof(f32));
        p.age = 0.0f;
        p.state = 1;
        p.skip = 0;
        if (subdivision >= 2) {
            // Evenly spaced points from the new point back towards the one before it.
            const TracePoint& q = ring[previous];
            const bool joined = q.state == 1 && previous != slot;
            f32* out = interpolated(s, slot);
            for (u32 k = 1; k < subdivision; ++k) {
                const f32 f = joined ? f32(k) / f32(subdivision) : 0.0f;
                for (int c = 0; c < 3; ++c)
                    out[(k - 1) * 3 + c] = p.position[c] + (q.position[c] - p.position[c]) * f;
            }
        }
    }
    head = (slot + 1) % pointsPerStrand;
}

u32 Trace::getStripVertexCount() const {
    const u32 p = pointsPerStrand;
    u32 v = 2 * p + 2;
    if (subdivision >= 2) v += 2 * p * (subdivision - 1);
    return v & ~1u;
}

void Trace::writeVertex(Vertex& v, const f32 position[3], f32 u, f32 side, f32 fade) const {
    std::memcpy(v.position, position, sizeof(v.position));
    v.texCoord[0] = u;
    v.texCoord[1] = side;
    v.color[0] = color[0];
    v.color[1] = color[1];
    v.color[2] = color[2];
    v.color[3] = color[3] * fade;
}

void Trace::submitRibbon() {
    const u32 p = pointsPerStrand;
    if (p == 0 || renderer == nullptr || points == nullptr) return;
    const u32 v = getStripVertexCount();
    const f32 uStep = 1.0f / f32(v / 2 > 1 ? v / 2 - 1 : 1);
    if (rows >= 2) {
        for (u32 row = 0; row + 1 < rows; ++row) {
            for (u32 strand = 0; strand < strandsPerRow; ++strand) {
                Vertex* out = renderer->openStream(v);
                if (out == nullptr) break;
                const u32 near = strandIndex(row, strand);
                const u32 far = strandIndex(row + 1, strand);
                const TracePoint* a = points + u64(near) * p;
                const TracePoint* b = points + u64(far) * p;
                u32 written = 0;
                u32 slot = head;
                for (u32 visited = 0; visited < p && written + 2 <= v; ++visited) {
                    slot = (slot == 0 ? p : slot) - 1; // newest first, wrapping from the first slot to the last
                    const TracePoint& pa = a[slot];
                    if (pa.state != 1 || pa.skip != 0) continue;
                    const f32 fade = pointLifetime > 0.0f ? 1.0f - pa.age / pointLifetime : 1.0f;
                    const f32 u = f32(written / 2) * uStep;
                    writeVertex(out[written++], pa.position, u, 0.0f, fade);
                    writeVertex(out[written++], b[slot].position, u, 1.0f, fade);
                    if (subdivision < 2) continue;
                    const f32* ia = interpolated(near, slot);
                    const f32* ib = interpolated(far, slot);
                    for (u32 k = 0; k + 1 < subdivision && written + 2 <= v; ++k) {
                        const f32 uk = f32(written / 2) * uStep;
                        writeVertex(out[written++], ia + k * 3, uk, 0.0f, fade);
                        writeVertex(out[written++], ib + k * 3, uk, 1.0f, fade);
                    }
                }
                renderer->closeStream(written);
            }
        }
    }
    renderer->bindResource(resource);
    renderer->setMode(mode);
    renderer->setValues(values);
    if (resourceIndex != -1) renderer->setResourceIndex(resourceIndex, resourceParameter);
    renderer->setWorldMatrix(Matrix44::identity());
    renderer->submit(layer);
}

} // namespace ks::efx
