#include "ks/gfx/model/ModelRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "ks/gfx/Camera.h"
#include "ks/gfx/DrawContext.h"
#include "ks/gfx/Geometry.h"
#include "ks/gfx/LightSpace.h"
#include "ks/gfx/RenderDev.h"
#include "ks/gfx/RenderState.h"
#include "ks/gfx/RenderTexture.h"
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

void ModelRenderer::collectLights(DrawContext& ctx) {
    if (model == nullptr) return;
    if ((rendererFlags & RendererSkip) != 0) {
        rendererFlags |= RendererNothing;
        flags |= FlagEmpty;
        return;
    }
    if ((rendererFlags & RendererDisabled) != 0) return;
    lights = LightContainerSet{};
    lights.globalLights.items = globalIds;
    lights.globalLights.capacity = 4;
    lights.localLights.items = localIds;
    lights.localLights.capacity = 4;
    if ((model->renderFlags & 1u) == 0 || (rendererFlags & RendererSelfDraw) == 0 || ctx.lightSpace == nullptr) return;
    // The global lights always; local ones that reach the sphere when the model has translucent
    // units or the screen lights forward (through a geometry buffer the volumes light the rest).
    LightEnumerationDesc d;
    d.globalMask = model->lightGroup;
    std::memcpy(d.sphere, sphere, sizeof d.sphere);
    d.maxLocalLights = 0xFFFFFFFFu;
    d.flags = model->getDrawListCount(1) != 0 || ctx.gbufferMode == 0
                  ? LightEnumerationDesc::Global | LightEnumerationDesc::FirstGroup | LightEnumerationDesc::SecondGroup |
                        LightEnumerationDesc::SphereTest
                  : LightEnumerationDesc::Global;
    ctx.lightSpace->enumerateLights(lights, d, ctx.frameAllocator);
    ctx.lightSpace->getAmbientColor(model->lightGroup, ambient);
}

void ModelRenderer::submitSelf(DrawContext& ctx) {
    if (model == nullptr || (rendererFlags & RendererDisabled) != 0 || (rendererFlags & RendererSelfDraw) == 0) return;
    const u8 sub = ctx.subLayer;
    const ScreenId screenId = makeScreenId(ctx.screenId);
    if ((rendererFlags & RendererNoShadowLayer) == 0 && (model->getFlags() & ModelCastsShadow) != 0)
        submitDrawingBatch(this, LayerPosition{ShadowLayer, sub}, screenId);
    if (model->submissionEnd != 0) return;
    if ((rendererFlags & RendererNoQueryLayer) == 0 && ctx.occlusionCulling != 0 &&
        (model->getFlags() & (ModelOcclusionCulling | ModelOcclusionNoCull)) != 0)
        submitDrawingBatch(this, LayerPosition{QueryLayer, sub}, screenId);
    const u32 kind = ctx.submissionKind;
    constexpr u32 KeepOutOfTranslucentLayer = (1u << 7) | (1u << 8) | (1u << 10);
    if (model->getDrawListCount(1) != 0 && (kind >= 32 || ((1u << kind) & KeepOutOfTranslucentLayer) == 0))
        submitDrawingBatch(this, LayerPosition{TranslucentLayer, sub}, screenId);
    if (kind != 9 && model->getDrawListCount(2) != 0)
        submitDrawingBatch(this, LayerPosition{ThirdListLayer, sub}, screenId);
    if (kind == 4 && model->getDrawListCount(0) == 0) rendererFlags |= RendererNothing;
}

bool ModelRenderer::draw(DrawContext& ctx) {
    if (model == nullptr || ctx.device == nullptr) return false;
    // The units' light set-up starts from these lists.
    ctx.lights = lights;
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

namespace ks::gfx {

namespace {

constexpr u32 kDrawStateMorph = 0x400;
constexpr u32 kUnitFirstGroupFlags = LightEnumerationDesc::SortByImportance | LightEnumerationDesc::SphereTest |
                                     LightEnumerationDesc::FirstGroup;
constexpr u32 kUnitSecondGroupFlags = LightEnumerationDesc::SphereTest | LightEnumerationDesc::SecondGroup;
constexpr u32 kUnitSecondGroupLights = 4;

} // namespace

u32 setupUnitLights(Model& model, mdl::DrawUnit& unit, DrawContext& ctx) {
    if (ctx.device == nullptr) return 0;
    // A unit without a sphere of its own stands in its model's.
    const f32* sphere = unit.bounds.worldSphere[3] > 0.0f ? unit.bounds.worldSphere : model.getBounds().worldSphere;
    const u32 group = ctx.lastLightGroup;
    mdl::DrawUnit& u = unit;
    u.lights.localLights.items = u.localLightIds;
    u.lights.localLights.capacity = mdl::DrawUnit::LocalLightCapacity;
    if (u.lightRefresh != 0) {
        u.lightRefresh = 0;
        u.lightCount = 0;
        u.lights.localLights.count = 0;
        if (ctx.lightSpace != nullptr) {
            // Into this frame's lists, then the unit keeps the ids: its own arrays outlive the frame.
            LightEnumerationDesc d;
            d.globalMask = group;
            std::memcpy(d.sphere, sphere, sizeof d.sphere);
            d.maxLocalLights = mdl::DrawUnit::LocalLightCapacity;
            d.flags = kUnitFirstGroupFlags;
            LightContainerSet found;
            ctx.lightSpace->enumerateLights(found, d, ctx.frameAllocator);
            for (u32 i = 0; i < found.localLights.count && u.lightCount < mdl::DrawUnit::LocalLightCapacity; ++i)
                u.localLightIds[u.lightCount++] = found.localLights.items[i];
        } else {
            // No scene on the screen: the renderer's local lights that reach the unit.
            const FrameIndexList& l = ctx.lights.localLights;
            for (u32 i = 0; i < l.count && u.lightCount < mdl::DrawUnit::LocalLightCapacity; ++i)
                if (const Light* light = getLight(l.items[i]); light != nullptr && reaches(*light, sphere))
                    u.localLightIds[u.lightCount++] = l.items[i];
        }
        u.lights.localLights.count = u.lightCount;
    }
    // The context's global and third lists, the unit's locals, and the second-group lights that
    // reach it after them.
    u32 ids[mdl::DrawUnit::LocalLightCapacity + kUnitSecondGroupLights];
    u32 n = 0;
    for (u32 i = 0; i < u.lightCount; ++i)
        ids[n++] = u.localLightIds[i];
    if (ctx.lightSpace != nullptr) {
        LightEnumerationDesc d;
        d.globalMask = group;
        std::memcpy(d.sphere, sphere, sizeof d.sphere);
        d.maxLocalLights = kUnitSecondGroupLights;
        d.flags = kUnitSecondGroupFlags;
        LightContainerSet second;
        ctx.lightSpace->enumerateLights(second, d, ctx.frameAllocator);
        for (u32 i = 0; i < second.localLights.count && i < kUnitSecondGroupLights; ++i)
            ids[n++] = second.localLights.items[i];
    }
    LightContainerSet set;
    set.globalLights = ctx.lights.globalLights;
    set.third = ctx.lights.third;
    set.localLights = {nullptr, n, static_cast<u32>(std::size(ids)), ids};
    ctx.device->setLights(true, &set);
    return n;
}

u32 drawUnitGroups(Model& model, u32 unitIndex, DrawContext& ctx) {
    mdl::DrawUnit* unit = model.getDrawUnit(unitIndex);
    if (unit == nullptr || unit->mesh == nullptr || ctx.device == nullptr) return 0;
    const mdl::GeometryGroup* group = model.getMeshGroup(unit->meshIndex);
    if (group == nullptr || group->count == 0) return 0;
    RenderDev& dev = *ctx.device;
    Shader* vs = dev.getBoundShader(0);
    Shader* fs = dev.getBoundShader(1);
    auto draw = [&](const mdl::SubmeshGeometry& g) {
        GeometryCoreBase& core = g.core();
        if (!core.isValid() || !core.upload(dev)) return 0u;
        GeometryCore record;
        core.bind(record);
        dev.setShaders(vs, fs, nullptr);
        dev.drawGeometry(record, 0);
        return 1u;
    };
    if (!unit->mesh->perGeometryBlocks()) {
        ctx.blockKey = 0xFFFF;
        return draw(group->geometries[0]);
    }
    u32 drawn = 0;
    for (u32 k = 0; k < group->count; ++k) {
        const mdl::SubmeshGeometry& g = group->geometries[k];
        if (static_cast<u16>(g.blockKey) != ctx.blockKey) {
            ctx.blockKey = static_cast<u16>(g.blockKey);
            // Palette block of the key: the unit's palette from bone `key` on.
            model.bindBonePalette(unitIndex, dev, g.blockKey);
        }
        drawn += draw(g);
    }
    return drawn;
}

void sortMorphTargetsByWeight(u16* first, u16* last, const mdl::MorphRecord* records) {
    if (first == nullptr || last == nullptr || records == nullptr || last <= first) return;
    std::sort(first, last, [records](u16 a, u16 b) { return records[a].weight > records[b].weight; });
}

bool bindMorphTexture(const mdl::MorphRecord& record, RenderDev& device, u32 unit) {
    if (record.textureId == -1) return false;
    Texture* t = resolveTextureInstance(static_cast<u32>(record.textureId));
    if (t == nullptr || !t->isValid()) return false;
    t->markSamplerDirty();
    device.setMorphTexture(t, unit);
    return true;
}

void setMorphWeight(RenderDev& device, u32 index, f32 weight) {
    device.setMorphWeight(index, weight);
}

void setMorphEnabled(RenderDev& device, bool enabled) {
    device.setDrawStateFlags(kDrawStateMorph, enabled);
}

} // namespace ks::gfx
