#pragma once
// Renderer type 5: the models of an emitter's visible particles, drawn through the graphics
// system's model batch in one frame-memory batch, with the effect's render state set once for
// the batch unless its first model asks for its own.
#include "common/Types.h"
#include "ks/efx/Renderer.h"
#include "ks/gfx/RenderState.h"
#include "ks/gfx/model/ModelRenderer.h"

namespace ks::gfx {
class Model;
namespace mdl {
struct Mesh;
}
} // namespace ks::gfx

namespace ks::gfx {
class Camera;
}

namespace ks::efx {

// A mesh node's matrix for billboard type t: types 4-6 the camera matrix of the type times the
// node's whole matrix, moved by the camera's position; the other types the camera matrix times
// the node's rotation (its 3 x 3 part) at the node's own translation.
void billboardMatrix(const ks::gfx::Camera& camera, f32 out[16], i32 type, const f32 node[16], const f32 rotation[16]);

class ModelRenderer : public ks::gfx::ModelRenderer {
public:
    static constexpr u32 Capacity = 64;
    // Weighted textures a mesh binds at most.
    static constexpr u32 WeightedTextureSlots = 6;

    ModelRenderer(Root& root, Emitter& emitter);
    static ModelRenderer* create(DrawContext& context, Root& root, Emitter& emitter);

    f32 getDepth(ks::gfx::DrawContext& ctx) override;
    // The emitter's render-state key, as the other effect batches sort by.
    u64 getStateSortKey() const override;
    void prepare(ks::gfx::DrawContext& ctx) override;
    void update(ks::gfx::DrawContext& ctx) override;
    void postUpdate(ks::gfx::DrawContext&) override {}
    void collect(ks::gfx::DrawContext&) override {}
    bool draw(ks::gfx::DrawContext& ctx) override;
    void execute(ks::gfx::DrawContext& ctx) override;
    // This batch class's number from the counter the effect renderers share, taken the first
    // time it is asked.
    static u32 getBatchKind();
    i32 getTypeId() override { return static_cast<i32>(getBatchKind()); }

    // Moves a model towards the camera by `offset` world units: in front of the camera at view
    // distance L its basis shrinks by k = max(0, (L - offset) / L) and `viewOffset` gets
    // -offset along the view direction; behind the camera (or with no offset) nothing changes.
    // Answers k (1 when unchanged).
    static f32 applyCameraOffset(const f32 view[16], f32 offset, f32 matrix[16], f32 viewOffset[3]);
    // The mesh's weighted textures on the device: the positive weights (the largest six when
    // more qualify) bound to slots 0-5 with their weights, the other slots weighted 0; an empty
    // list turns the feature off. Answers the slots bound.
    static u32 bindWeightedTextures(ks::gfx::mdl::Mesh& mesh, ks::gfx::RenderDev& device);
    // Whether the batch draws model by model: its first model has two materials or more.
    bool perModelState() const;

    Root* root;
    Emitter* emitter;
    const u8* record;
    ks::gfx::Model* models[Capacity] = {};
    // Each model's particle and camera offset (view space), for its material blocks.
    const Particle* particles[Capacity] = {};
    f32 offsets[Capacity][3] = {};
    u32 modelCount = 0;
    f32 eye[3] = {0, 0, 0};
    // A batch on a screen-space layer sorts by its draw target's depth, which this host's screens
    // keep at 0.
    f32 fixedDepth = 0.0f;
    // What the last execute drew, for the -v line.
    u32 unitsDrawn = 0, weightedSlots = 0, blocksFound = 0;

private:
    void drawModelMeshes(ks::gfx::DrawContext& ctx, u32 index, const ks::gfx::RenderState& state,
                         ks::gfx::RenderStateCache& cache);
    // The effect's blocks ("vExt", "vTexOfsScl", "vTexRot", "vShd", "vFade", "vMph", "ext2") into the
    // material programs just bound, where they declare them; the blocks found.
    u32 writeMaterialBlocks(ks::gfx::RenderDev& device, u32 index);
};

} // namespace ks::efx
