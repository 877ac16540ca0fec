#pragma once
// Renderers that redraw a model's draw units with shader groups of their own: the shadow
// renderer casts the units into the bound shadow map with the "shadow_cast" groups.
#include "common/Types.h"
#include "ks/fnd/IntrusiveRefCounter.h"
#include "ks/fnd/UnCopyable.h"

namespace ks::memory {
class MemoryPool;
}

namespace ks::gfx {

class Geometry;
class Model;
class RenderDev;
class ShaderGroup;
struct DrawContext;
namespace mdl {
struct DrawUnit;
}

// The program pair a custom renderer binds (vertex group, fragment group) and the uniforms it
// looks up once. The skinned pair is the groups of the same name with "_skinning": this host's
// shader database keeps the skinned programs in groups of their own, not as rows of the key.
struct ModelShaderBinding {
    enum Uniform : u32 {
        Palette,
        PrevPalette,
        MorphWeights,
        MorphTexture0,
        UniformCount = MorphTexture0 + 6,
    };

    ModelShaderBinding() = default;
    ~ModelShaderBinding();
    ModelShaderBinding(const ModelShaderBinding&) = delete;
    ModelShaderBinding& operator=(const ModelShaderBinding&) = delete;

    // The groups of `name` (kind 8, stages 0 and 2) replace the earlier ones; false, with the
    // earlier ones gone, when either stage is missing. The uniform indices come from the vertex
    // group's tables (the morph textures only with "vMorphWeights").
    bool setup(const char* name, bool sharedSymbols);
    void release();
    bool isSet() const { return groups[0] != nullptr && groups[1] != nullptr; }
    // The programs {vertex, none, fragment} of the row for `key` (row 0 when the key has none).
    void programsFor(u32 key, bool skinned, u32 out[3]) const;

    ShaderGroup* groups[2] = {nullptr, nullptr};
    ShaderGroup* skinnedGroups[2] = {nullptr, nullptr};
    u32 rows[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
    u32 programs[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
    i32 uniforms[UniformCount] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
    u8 named = 0;
    u8 shared = 1;
};

class ModelCustomRenderer : public ks::fnd::IntrusiveRefCounter, public ks::fnd::UnCopyable {
public:
    ModelCustomRenderer(ks::memory::MemoryPool* pool, Model* owner) : pool(pool), owner(owner) {}
    ~ModelCustomRenderer() override = default;
    // Made in a pool block (the model's set-up); the block goes back with the last reference.
    static void operator delete(void* p);

    virtual bool acceptsUnit(DrawContext&, const mdl::DrawUnit&) { return true; }
    // The row for the device's key of both stages, then the pair on the device.
    virtual bool bindPrograms(ModelShaderBinding& b, RenderDev& device, bool skinned);
    virtual void draw(Model& model, DrawContext& ctx, u32 mode) = 0;
    virtual u32 unitKey(const mdl::DrawUnit&) { return 0; }
    virtual void drawUnit(Model& model, u32 index, RenderDev& device);
    virtual bool bindUnit(Model& model, u32 index, RenderDev& device) = 0;
    virtual void bindPalette(Model& model, u32 index, RenderDev& device) = 0;
    virtual void bindMorph(RenderDev& device) = 0;
    // The next unit binds its programs again.
    virtual void resetBinding(ModelShaderBinding& b);

    // Walks list 1 with the filter of the renderer; each accepted unit is bound and drawn.
    // Answers the units drawn.
    u32 drawUnits(Model& model, DrawContext& ctx);

    ks::memory::MemoryPool* pool;
    u32 enabled = 0;
    Model* owner;
    ModelShaderBinding binding;
};

class ModelShadowRenderer : public ModelCustomRenderer {
public:
    using ModelCustomRenderer::ModelCustomRenderer;

    // Draws only units whose material casts shadows.
    bool acceptsUnit(DrawContext& ctx, const mdl::DrawUnit& unit) override;
    void draw(Model& model, DrawContext& ctx, u32 mode) override;
    u32 unitKey(const mdl::DrawUnit& unit) override;
    bool bindUnit(Model& model, u32 index, RenderDev& device) override;
    void bindPalette(Model& model, u32 index, RenderDev& device) override;
    void bindMorph(RenderDev&) override {}

    // Of "sShadowCastId" in the fragment group; -1 when its programs have none.
    i32 shadowCastIdIndex = -1;
    // Units cast by the last draw.
    u32 unitsCast = 0;
};

// What the query pass draws of a model: a box around its bounds, or the built-in geometry 5
// placed on its bounding sphere.
class OcclusionQueryGeometry : public ks::fnd::UnCopyable {
public:
    static constexpr u32 BoxVertexCount = 8;
    static constexpr u32 BoxIndexCount = 36;

    OcclusionQueryGeometry() = default;
    ~OcclusionQueryGeometry();

    // Both keep an earlier geometry and take a query from the graphics system's pool.
    bool useBuiltinGeometry();
    // The box {min x, y, z, max x, y, z}: 8 corners, 12 triangles.
    bool buildBox(const f32 aabb[6], ks::memory::MemoryPool* pool);
    // The geometry with the device's bound programs.
    void drawQuery(RenderDev& device);

    Geometry* geometry = nullptr;
    i32 queryId = -1;
    u8 builtin = 0;
    f32 vertices[BoxVertexCount][3] = {};
    u16 indices[BoxIndexCount] = {};

private:
    Geometry* own = nullptr;
};

// The query pass's state: blending with the standard preset, no colour written, polygon offset
// -16, depth tested with function 5 and not written, the default layout and the colour given.
void setOcclusionQueryState(RenderDev& device, const f32 colour[4]);

class ModelOcclusionRenderer : public ModelCustomRenderer {
public:
    using ModelCustomRenderer::ModelCustomRenderer;
    ~ModelOcclusionRenderer() override;

    // The "silhouette" binding, the "occlusion" groups and the query geometry (the built-in one
    // with `builtinGeometry`, else a box from the model's bounds).
    bool setup(Model& model, bool builtinGeometry);
    // The lists of `mode` with the silhouette programs (a query pass only).
    void draw(Model& model, DrawContext& ctx, u32 mode) override;
    // The query geometry at the model with the occlusion programs (a query pass only).
    void drawQueryGeometry(Model& model, DrawContext& ctx);
    bool bindUnit(Model& model, u32 index, RenderDev& device) override;
    void bindPalette(Model&, u32, RenderDev&) override {}
    void bindMorph(RenderDev&) override {}

    ShaderGroup* occlusionGroups[2] = {nullptr, nullptr};
    OcclusionQueryGeometry query;
    f32 colour[4] = {1, 1, 1, 1};
    // Query geometries drawn by the last query pass.
    u32 queriesDrawn = 0;
    // Samples that passed in the query the last draw read (all ones: no result yet).
    u64 lastResult = ~0ull;
};

// The shadow groups by the screen's shadow configuration index: 1 "shadow_cast_float2", 2 and
// 3 "shadow_cast_materialid", 4 "shadow_cast_with_alpha", 5 "shadow_cast_half", any other
// "shadow_cast". Answers the name set up, or null when the database has no such groups.
const char* setShadowCastGroups(u32 index, ModelShaderBinding& binding);
const char* shadowCastGroupName(u32 index);

} // namespace ks::gfx
