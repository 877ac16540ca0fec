#pragma once
// The sixteen ready-built geometries many draws share: unit sphere, pyramids, quads and boxes
// for light volumes, decals and debug shapes, strips for beams and the full-screen quad of the
// filters. Built once with the graphics system; each entry copies its data.
#include "common/Types.h"
#include "ks/gfx/Geometry.h"
#include "ks/gfx/VertexLayout.h"

namespace ks::memory {
class MemoryPool;
}

namespace ks::gfx {

class BuiltinGeometrySet {
public:
    static constexpr u32 EntryCount = 16;
    static constexpr u32 FullScreenQuad = 15;

    explicit BuiltinGeometrySet(ks::memory::MemoryPool* pool);
    ~BuiltinGeometrySet();
    BuiltinGeometrySet(const BuiltinGeometrySet&) = delete;
    BuiltinGeometrySet& operator=(const BuiltinGeometrySet&) = delete;

    // The entry's geometry; null past entry 15, for entry 3 (empty) and for an entry that could
    // not be built.
    Geometry* get(u32 index);
    const Geometry* get(u32 index) const;
    u32 getBuiltCount() const;

private:
    bool bind(u32 index, u32 primitive, const void* vertices, u32 vertexCount, u16 stride, const VertexLayout& layout,
              const u16* indices, u32 indexCount);

    ks::memory::MemoryPool* pool;
    Geometry* entries = nullptr;
    u8 built[EntryCount] = {};
    VertexLayout positionLayout;
    VertexLayout positionNormalLayout;
    VertexLayout standardLayout;
};

} // namespace ks::gfx
