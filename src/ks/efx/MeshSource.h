#pragma once
// An emitter's mesh source: the description of its shape model's first mesh and the addresses of
// its vertex and 16-bit index data, which mesh emission samples its start points from.
#include "common/Types.h"

namespace ks::gfx {
class Model;
class Ssbo;
struct VertexLayout;
} // namespace ks::gfx
namespace ks::memory {
class MemoryPool;
}

namespace ks::efx {

// Also the GPU programs' block layout.
struct MeshInfo {
    u32 vertexCount = 0;
    u32 stride = 0;
    u32 indexCount = 0;
    u32 indexSize = 0;
    u32 indexOffset = 0;
    u32 positionOffset = 0;
    u32 normalOffset = 0; // 0: the layout has no normal
    f32 parameter = 0.0f;
    u32 zero[4] = {};
};
static_assert(sizeof(MeshInfo) == 48, "the mesh info is a 48-byte block");

class ShaderBindingContext;
struct StagePrograms;

class MeshSource {
public:
    MeshSource() = default;
    MeshSource(const MeshSource&) = delete;
    MeshSource& operator=(const MeshSource&) = delete;
    ~MeshSource() { clear(); }

    void set(const MeshInfo& info, const u8* vertices, const u8* indices);
    // The GPU form: as set, with copies of the vertex and index data in storage buffers from
    // `pool` (no index buffer without index data). A buffer that cannot be made stays null.
    void setWithBuffers(const MeshInfo& info, const u8* vertices, const u8* indices, ks::memory::MemoryPool* pool);
    // Shares the other source's buffers (a reference each).
    void copyFrom(const MeshSource& other);
    // Releases the buffers (through the delayed disposal).
    void clear();
    // The buffers into "gsPcl" and "gsPclIdx" of the update programs (a missing one clears its
    // slot) and the info as "gsPclInf".
    void bind(const ShaderBindingContext& binding, const StagePrograms& programs) const;
    bool empty() const { return vertexData == nullptr || info.vertexCount == 0; }

    // Vertex i's position; its normal, false when the layout has none.
    void position(u32 i, f32 out[3]) const;
    bool normal(u32 i, f32 out[3]) const;
    // The vertex of corner c (0-2) of triangle t.
    u32 corner(u32 t, u32 c) const;

    MeshInfo info;
    const u8* vertexData = nullptr;
    ks::gfx::Ssbo* vertexBuffer = nullptr; // counted
    const u8* indexData = nullptr;
    ks::gfx::Ssbo* indexBuffer = nullptr; // counted
    u8 positionFormat = 0;                // 0 float32, 1 float16
    u8 normalFormat = 0;
};

// The model's first mesh as a mesh source with the record's mesh parameter, in the GPU form when a
// buffer pool is given; false (the source cleared) without a mesh.
bool fillMeshSource(MeshSource& source, const ks::gfx::Model& model, f32 parameter,
                    ks::memory::MemoryPool* bufferPool = nullptr);

} // namespace ks::efx
