#include "ks/gfx/model/ModelRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ks/gfx/Camera.h"
#include "ks/gfx/DrawContext.h"
#include "ks/gfx/RenderDev.h"
#include "ks/gfx/model/Model.h"

namespace ks::gfx {

namespace {

constexpr u32 kPassShadowCast = 0x10;
constexpr u32 kPassQuery = 0x40;

// Local lights whose range reaches the sphere.
bool reaches(const Light& light, const f32 sphere[4]) {
    const f32 d[3] = {light.position[0] - sphere[0], light.position[1] - sphere[1], light.position[2] - sphere[2]};
    const f32 r = light.range + sphere[3];
    return d[0] * d[0] + d[1] * d[1] + d[2] * d[2] <= r * r;
}

} // namespace

ModelRenderer::ModelRenderer() {
    setName("Model");
    flags |= 0x200u; // prepared on a worker with the other parallel batches
}

void ModelRenderer::submit(const LayerPosition& position, const ScreenId& id) {
    // A renderer lives across frames: what the last frame marked goes.
    flags &= ~(FrameFlags | FlagEmpty);
    rendererFlags &= ~RendererNothing;
    submitDrawingBatch(this, position, id);
}

void ModelRenderer::setSceneLights(const LightContainerSet* set, const f32 colour[4]) {
    sceneLights = set;
    if (colour != nullptr) std::memcpy(ambient, colour, sizeof ambient);
}

f32 ModelRenderer::getDepth(DrawContext&) {
    if ((rendererFlags & RendererDisabled) != 0 || camera == nullptr) return 0.0f;
    const f32 d[3] = {camera->eye[0] - sphere[0], camera->eye[1] - sphere[1], camera->eye[2] - sphere[2]};
    return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

void ModelRenderer::prepare(DrawContext& ctx) {
    DrawingBatch::prepare(ctx);
    batchState = (rendererFlags & RendererDisabled) != 0 ? 2 : 0;
}

void ModelRenderer::update(DrawContext& ctx) {
    if (model == nullptr) return;
    ModelBounds& b = model->editBounds();
    std::memcpy(sphere, b.worldSphere, 3 * sizeof(f32));
    // The sphere never shrinks, and the model's grows with it.
    sphere[3] = std::max(sphere[3], b.worldSphere[3]);
    b.worldSphere[3] = sphere[3];
    model->update(ctx);
}

void ModelRenderer::postUpdate(DrawContext& ctx) {
    if (model != nullptr && (flags & FlagNeverCulled) == 0 && model->updateVisibility(ctx) != 0) flags |= FlagCulled;
}

void ModelRenderer::collect(DrawContext& ctx) {
    collectLights(ctx);
    submitSelf(ctx);
    if (model != nullptr && (rendererFlags & (RendererDisabled | RendererNothing)) == 0) model->prepareDraw(ctx);
}

void ModelRenderer::collectLights(DrawContext&) {
    if (model == nullptr) return;
    if ((rendererFlags & RendererSkip) != 0) {
        rendererFlags |= RendererNothing;
        flags |= FlagEmpty;
        return;
    }
    if ((rendererFlags & RendererDisabled) != 0) return;
    lights.globalLights.count = lights.localLights.count = lights.third.count = 0;
    lights.globalLights.items = globalIds;
    lights.globalLights.capacity = 4;
    lights.localLights.items = localIds;
    lights.localLights.capacity = 4;
    if ((model->renderFlags & 1u) == 0 || (rendererFlags & RendererSelfDraw) == 0 || sceneLights == nullptr) return;
    // The global lights always; local ones with the sphere test when the model has a second
    // list (its translucent units take every light that reaches it).
    const FrameIndexList& g = sceneLights->globalLights;
    for (u32 i = 0; i < g.count && lights.globalLights.count < 4; ++i)
        if (getLight(g.items[i]) != nullptr) globalIds[lights.globalLights.count++] = g.items[i];
    const FrameIndexList& l = sceneLights->localLights;
    for (u32 i = 0; i < l.count && lights.localLights.count < 4; ++i)
        if (const Light* light = getLight(l.items[i]); light != nullptr && reaches(*light, sphere))
            localIds[lights.localLights.count++] = l.items[i];
}

void ModelRenderer::submitSelf(DrawContext& ctx) {
    if (model == nullptr || (rendererFlags & RendererDisabled) != 0 || (rendererFlags & RendererSelfDraw) == 0) return;
    const u8 sub = ctx.subLayer;
    const ScreenId screenId = makeScreenId(ctx.screenId);
    if ((rendererFlags & RendererNoShadowLayer) == 0 && (model->getFlags() & ModelCastsShadow) != 0)
        submitDrawingBatch(this, LayerPosition{ShadowLayer, sub}, screenId);
    if ((rendererFlags & RendererNoQueryLayer) == 0 && ctx.occlusionCulling != 0 &&
        (model->getFlags() & (ModelOcclusionCulling | ModelOcclusionNoCull)) != 0)
        submitDrawingBatch(this, LayerPosition{QueryLayer, sub}, screenId);
    // The screens keep no submission kind yet: every translucent and third list goes.
    if (model->getDrawListCount(1) != 0) submitDrawingBatch(this, LayerPosition{TranslucentLayer, sub}, screenId);
    if (model->getDrawListCount(2) != 0) submitDrawingBatch(this, LayerPosition{ThirdListLayer, sub}, screenId);
}

bool ModelRenderer::draw(DrawContext& ctx) {
    if (model == nullptr || ctx.device == nullptr) return false;
    if ((model->renderFlags & 1u) != 0) {
        ctx.device->setLights(true, &lights);
        ctx.device->setAmbientColor(ambient[0], ambient[1], ambient[2], ambient[3]);
    } else {
        ctx.device->setLights(false, nullptr);
    }
    return true;
}

void ModelRenderer::execute(DrawContext& ctx) {
    if (model != nullptr) setupRenderState(ctx, *model);
}

void ModelRenderer::setupRenderState(DrawContext& ctx, Model& m) {
    const u32 pass = ctx.passKind;
    if ((pass & kPassShadowCast) != 0) {
        m.shadowDraw(ctx);
        return;
    }
    if ((pass & kPassQuery) != 0) {
        if (ctx.occlusionCulling != 0) m.extraPass(ctx);
        return;
    }
    u32 mode = 0;
    if ((rendererFlags & RendererFixedMode) != 0) {
        if ((rendererFlags & RendererDisabled) != 0 || (pass & 1u) != 0) mode = storedMode;
    } else {
        mode = (pass & 4u) != 0 ? 4u : (pass & 3u);
    }
    if (mode == 0 || (rendererFlags & RendererSelfDraw) == 0) return;
    m.draw(ctx, mode);
}

} // namespace ks::gfx
