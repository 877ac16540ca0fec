#pragma once
// The drawing batch of one model: it files itself into the screen's layers for the passes the
// model needs, hands the model's lights to the device and lets the model draw its draw lists in
// the mode of the layer being drawn.
#include "common/Types.h"
#include "ks/gfx/DrawingBatch.h"
#include "ks/gfx/Light.h"
#include "ks/gfx/Screen.h"

namespace ks::gfx {

class Model;
class RenderDev;
struct DrawContext;
namespace mdl {
struct DrawUnit;
struct MorphRecord;
} // namespace mdl

class ModelRenderer : public DrawingBatch {
public:
    // Renderer flags. They live in a word of their own: bits 4, 5 and 8 of the batch word are
    // the layers' culled, empty and 2D marks.
    enum RendererFlag : u32 {
        RendererSkip = 1u << 4,       // skip this frame (the light collection turns it into bit 5)
        RendererNothing = 1u << 5,    // nothing to draw this frame
        RendererDisabled = 1u << 8,   // no depth, no passes, no draw
        RendererFixedMode = 1u << 16, // draw in `storedMode` whatever the pass
        RendererNoShadowLayer = 1u << 17,
        RendererNoQueryLayer = 1u << 19,
        RendererSelfDraw = 1u << 20, // submit to layers, collect lights, let the model draw itself
    };
    // Layers of the passes a model takes part in besides the one its owner files it in.
    static constexpr u8 ShadowLayer = 2;
    static constexpr u8 QueryLayer = 3;
    static constexpr u8 TranslucentLayer = 7;
    static constexpr u8 ThirdListLayer = 9;

    ModelRenderer();

    // The executing model. Its owner keeps it alive while it is submitted (a released model
    // waits for the GPU in delayed disposal); renderers made in frame memory are never
    // destroyed, so the model is not one of the batch's drawables but driven by the batch.
    void setModel(Model& model) { this->model = &model; }
    Model* getModel() const { return model; }
    // Files the renderer for this frame at `position` of screen `id` (its layers for the other
    // passes follow when the screen collects it).
    void submit(const LayerPosition& position, const ScreenId& id);

    f32 getDepth(DrawContext& ctx) override;
    void prepare(DrawContext& ctx) override;
    // The sphere, then the model's update.
    void update(DrawContext& ctx) override;
    // The model's visibility: culled when it is outside the view or faded out.
    void postUpdate(DrawContext& ctx) override;
    // Lights, layers, then the model's draw preparation.
    void collect(DrawContext& ctx) override;
    bool draw(DrawContext& ctx) override;
    void execute(DrawContext& ctx) override;
    KS_GFX_BATCH_TYPE_ID

    void collectLights(DrawContext& ctx);
    void submitSelf(DrawContext& ctx);
    // The model's drawing in the mode of the context's pass kind: 16 shadow casting, 64 the
    // query pass, else list 3 with bit 2, or lists by bits 0-1.
    void setupRenderState(DrawContext& ctx, Model& m);

    u32 rendererFlags = RendererSelfDraw;
    u32 batchState = 0;
    u32 storedMode = 1;
    f32 sphere[4] = {0, 0, 0, 0};
    // The light ids handed to the device, as the screen's light space enumerated them for the
    // bounding sphere, and its ambient colour for the model's groups.
    LightContainerSet lights;
    f32 ambient[4] = {0, 0, 0, 1};

private:
    Model* model = nullptr;
    // The lists' own room; longer lists come from the frame's memory.
    u32 globalIds[4] = {};
    u32 localIds[4] = {};
};

// A unit's lights on the device: its own local lights (enumerated again when its refresh byte is
// set) with the draw context's global and third lists, and the second-group lights that reach it.
// Without a light space the context's local lights that reach the unit stand for the enumeration.
// Answers the number of local lights handed to the device.
u32 setupUnitLights(Model& model, mdl::DrawUnit& unit, DrawContext& ctx);
// The unit's current geometry group: geometry 0 alone, or, for a mesh with per-geometry palette
// blocks, every geometry with the palette block of its key bound when the key changes. Answers
// the geometries drawn.
u32 drawUnitGroups(Model& model, u32 unitIndex, DrawContext& ctx);

// Morph targets by weight, greatest first (equal weights in no fixed order).
void sortMorphTargetsByWeight(u16* first, u16* last, const mdl::MorphRecord* records);
// The record's texture as morph texture `unit` when it exists and is ready.
bool bindMorphTexture(const mdl::MorphRecord& record, RenderDev& device, u32 unit);
// Entry `index` of the device's "vMorphWeights".
void setMorphWeight(RenderDev& device, u32 index, f32 weight);
// The draw-state bit of meshes drawn with blend-shape weights.
void setMorphEnabled(RenderDev& device, bool enabled);

} // namespace ks::gfx
