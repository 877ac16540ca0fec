#pragma once
// Renderer type 7: each particle a projected decal, a box in the world oriented by the particle
// whose texture lands on the scene surfaces inside it. When the camera is outside the box a
// stencil pass over the box's volume keeps the decal to the pixels whose surface lies inside.
#include "ks/efx/RingRenderer.h"

namespace ks::efx {

class DecalRenderer : public RendererBase {
public:
    // As the ring renderer's: one drawn particle and its box's matrix; what is drawn is the
    // graphics system's built-in volume of the record's shape, scaled by the program.
    using InternalGeometry = RingRenderer::InternalGeometry;

    // A particle's box: its world matrix (rows as the box's axes, the decal position as the
    // translation), the projection of world positions onto the texture, its size and whether the
    // camera's eye is inside it.
    struct Box {
        f32 world[16];
        f32 inverse[16];
        f32 textureProjection[16];
        f32 size[3];
        f32 axis[3];
        f32 position[3];
        f32 centre[3];
        f32 halfDiagonal;
        u32 baseAxis; // 2 (z) for an orientation word of 0, else 1 (y)
        bool cameraInside;
    };

    // Stencil records {enable, mode, reference, mask, operation word}.
    struct StencilRecord {
        u8 enable, mode, reference, mask;
        u32 operation;
    };

    DecalRenderer(DrawContext& context, Root& root, Emitter& emitter);
    // Null without frame memory for the renderer.
    static DecalRenderer* create(DrawContext& context, Root& root, Emitter& emitter);
    void update(ks::gfx::DrawContext& ctx) override;
    bool draw(ks::gfx::DrawContext& ctx) override;
    void execute(ks::gfx::DrawContext& ctx) override;
    void applyShader(ks::gfx::DrawContext& ctx) override;

    void computeBox(const Particle& p, const f32 eye[3], f32 nearDistance, Box& out) const;
    // The passes of one decal in order: the volume's stencil pass when the camera is outside,
    // the decal's own test, the clearing pass. Answers how many records it wrote (1 or 3).
    u32 stencilPasses(const Box& box, StencilRecord out[3]) const;

    RingRenderer::GeometryList list;
    f32 cameraNear = 0.1f;

private:
    // The program's blocks of the decal being drawn: "vDecalParam" of the vertex stage (the size
    // and orientation word, the eye in the box's frame) and of the fragment stage (the axis and decal
    // parameter, the position and depth, the centre and half diagonal), and "mTexProj".
    struct VertexBlock {
        f32 size[4];
        f32 eyeLocal[4];
    };
    struct FragmentBlock {
        f32 axis[4];
        f32 position[4];
        f32 centre[4];
    };
    void drawPass(ks::gfx::DrawContext& ctx, const StencilRecord& s, bool volume);
    ks::gfx::RenderState ownState;
    const VertexBlock* pendingVertexBlock = nullptr;
    const FragmentBlock* pendingFragmentBlock = nullptr;
    const f32* pendingProjection = nullptr;
};

} // namespace ks::efx
