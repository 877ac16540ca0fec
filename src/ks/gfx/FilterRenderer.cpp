#include "ks/gfx/FilterRenderer.h"

#include <cstring>
#include <new>
#include <string>

#include "ks/gfx/BuiltinGeometrySet.h"
#include "ks/gfx/DrawContext.h"
#include "ks/gfx/Gfx.h"
#include "ks/gfx/GeometryRenderer.h"
#include "ks/gfx/GpuBuffer.h"
#include "ks/gfx/Primitive.h"
#include "ks/gfx/RenderDev.h"
#include "ks/gfx/RenderTexture.h"
#include "ks/gfx/Screen.h"
#include "ks/gfx/ShaderDb.h"
#include "ks/gfx/ShaderGroup.h"
#include "ks/gfx/TextureDb.h"
#include "ks/gfx/StateBatches.h"
#include "ks/gfx/Surface.h"
#include "ks/memory/MemoryPool.h"

namespace ks::gfx {

namespace {

constexpr u8 kStageVertex = 0;
constexpr u8 kStageFragment = 2;

} // namespace

FilterDrawable::FilterDrawable(const char* filterName, ks::memory::MemoryPool* p)
    : name(filterName != nullptr ? filterName : ""), pool(p) {
    for (InputSlot& in : inputs)
        in = InputSlot{};
    Gfx* gfx = Gfx::getInstance();
    ShaderDb* db = gfx != nullptr ? gfx->getShaderDb() : nullptr;
    // Each stage is a group of its own; the filter holds both.
    group = findShaderGroup(db, ShaderKind, name, kStageVertex);
    fragmentGroup = findShaderGroup(db, ShaderKind, name, kStageFragment);
    if (group == nullptr || fragmentGroup == nullptr) {
        group = fragmentGroup = nullptr;
        return;
    }
    group->addReference();
    fragmentGroup->addReference();
    vertexShader = group->getShader(0);
    fragmentShader = fragmentGroup->getShader(0);
    shaderIds[0] = group->getShaderId(0);
    shaderIds[2] = fragmentGroup->getShaderId(0);
    if (vertexShader == nullptr || fragmentShader == nullptr || !buildSet(first, *vertexShader) ||
        !buildSet(second, *fragmentShader))
        vertexShader = fragmentShader = nullptr;
}

FilterDrawable::~FilterDrawable() {
    for (ParameterSet* set : {&first, &second}) {
        if (set->entries == nullptr) continue;
        for (u32 i = 0; i < set->count; ++i)
            pool->free(set->entries[i].value);
        pool->free(set->entries);
        *set = ParameterSet{};
    }
    if (group != nullptr) releaseShaderGroup(group);
    if (fragmentGroup != nullptr) releaseShaderGroup(fragmentGroup);
}

bool FilterDrawable::buildSet(ParameterSet& set, Shader& shader) {
    u32 n = 0;
    for (u32 i = 0; i < shader.getSymbolCount(); ++i)
        n += shader.getSymbol(i).kind == ShaderSymbol::Uniform ? 1 : 0;
    if (n == 0) return true;
    if (pool == nullptr) return false;
    set.entries = static_cast<ParameterEntry*>(pool->allocateZeroed(sizeof(ParameterEntry) * u64{n}, 16));
    if (set.entries == nullptr) return false;
    for (u32 i = 0; i < shader.getSymbolCount(); ++i) {
        ShaderSymbol* s = shader.findSymbol(shader.getSymbol(i).name);
        if (s == nullptr || s->kind != ShaderSymbol::Uniform) continue;
        ParameterEntry& e = set.entries[set.count];
        e.uniform = s;
        e.size = s->size;
        // A uniform that reads the device's state already has its source.
        e.readOnly = s->source != nullptr ? 1 : 0;
        if (!e.readOnly) {
            e.value = static_cast<u8*>(pool->allocateZeroed(e.size != 0 ? e.size : 1, 16));
            if (e.value == nullptr) return false;
        }
        ++set.count;
    }
    return true;
}

bool FilterDrawable::setParameter(ParameterSet& set, const char* name, const void* value, u32 limit) {
    if (name == nullptr || value == nullptr) return false;
    for (u32 i = 0; i < set.count; ++i) {
        ParameterEntry& e = set.entries[i];
        if (std::strcmp(e.uniform->name, name) != 0) continue;
        if (e.readOnly || e.value == nullptr || e.size > limit) return false;
        std::memcpy(e.value, value, e.size);
        return true;
    }
    return false;
}

bool FilterDrawable::setFirstParameter(const char* n, const void* value) {
    return setParameter(first, n, value);
}

bool FilterDrawable::setSecondParameter(const char* n, const void* value) {
    return setParameter(second, n, value);
}

void FilterDrawable::applyParameters(ParameterSet& set) {
    for (u32 i = 0; i < set.count; ++i) {
        ParameterEntry& e = set.entries[i];
        if (e.readOnly) {
            e.uniform->apply();
            continue;
        }
        // The symbol is the program's, shared by every drawable of it: a source left behind
        // would make the next drawable built take it for one the device feeds.
        e.uniform->source = e.value;
        e.uniform->apply();
        e.uniform->source = nullptr;
    }
}

void FilterDrawable::applyFirstParameters() {
    applyParameters(first);
}

void FilterDrawable::applySecondParameters() {
    applyParameters(second);
}

void FilterDrawable::setTexture(u32 slot, Texture* texture) {
    if (slot >= TextureSlots) return;
    inputs[slot].current = texture;
    if (texture != nullptr && inputCount <= slot) inputCount = static_cast<u8>(slot + 1);
}

void FilterDrawable::setInputGroup(u32 slot, const RenderTargetGroup* g, u8 index, bool depth) {
    if (slot >= TextureSlots) return;
    inputs[slot].group = g;
    inputs[slot].groupIndex = index;
    inputs[slot].depth = depth ? 1 : 0;
    if (g != nullptr && inputCount <= slot) inputCount = static_cast<u8>(slot + 1);
}

void FilterDrawable::setInputId(u32 slot, i32 id) {
    if (slot >= TextureSlots) return;
    inputs[slot].textureId = id;
    inputs[slot].current = nullptr;
    if (id >= 0 && inputCount <= slot) inputCount = static_cast<u8>(slot + 1);
}

void FilterDrawable::setTargets(const RenderTargetGroup& targets, const f32 rect[4]) {
    ownTargets = targets;
    setOutputRect(rect);
    const Surface* t = targets.count != 0 ? targets.colors[0] : nullptr;
    if (useOwnTargets == 0 || first.count == 0 || t == nullptr || t->getWidth() == 0 || t->getHeight() == 0) return;
    const f32 rcp[4] = {1.0f / static_cast<f32>(t->getWidth()), 1.0f / static_cast<f32>(t->getHeight()), 0.0f, 0.0f};
    setParameter(first, "rcpFrame", rcp, sizeof rcp);
}

void FilterDrawable::setOutput(Surface* target) {
    RenderTargetGroup targets;
    targets.push(target);
    useOwnTargets = target != nullptr ? 1 : 0;
    const f32 rect[4] = {destinationRect[0], destinationRect[1], destinationRect[2], destinationRect[3]};
    setTargets(targets, rect);
}

namespace {

Texture* groupAttachment(const RenderTargetGroup& g, u8 index, bool depth) {
    Surface* s = depth ? g.depthStencil : (index < g.count ? g.colors[index] : nullptr);
    return dynamic_cast<Texture*>(s);
}

bool allZero(const f32 r[4]) {
    return r[0] == 0.0f && r[1] == 0.0f && r[2] == 0.0f && r[3] == 0.0f;
}

} // namespace

void FilterDrawable::refreshInputs(DrawContext& ctx) {
    if (inputCount == 0) return;
    Screen* screen = getCurrentScreen(ctx);
    for (u32 i = 0; i < inputCount && i < TextureSlots; ++i) {
        InputSlot& in = inputs[i];
        // Input 1 is always set by its user; the others may follow a group.
        if (i == 1) continue;
        if (in.group != nullptr)
            in.current = groupAttachment(*in.group, in.groupIndex, in.depth != 0);
        else if (i == 0 && in.textureId < 0 && in.current == nullptr && screen != nullptr)
            in.current = groupAttachment(screen->currentGroup, 0, false);
    }
}

Geometry* FilterDrawable::makeQuad(DrawContext& ctx, const RenderTargetGroup& targets) {
    Gfx* gfx = ctx.gfx != nullptr ? ctx.gfx : Gfx::getInstance();
    if (gfx == nullptr) return nullptr;
    if (allZero(destinationRect) && allZero(sourceRect)) {
        BuiltinGeometrySet* shapes = gfx->getBuiltinGeometrySet();
        return shapes != nullptr ? shapes->get(BuiltinGeometrySet::FullScreenQuad) : nullptr;
    }
    const Surface* t = targets.count != 0 ? targets.colors[0] : nullptr;
    f32 left = -1, right = 1, top = 1, bottom = -1;
    if (!allZero(destinationRect) && t != nullptr && t->getWidth() != 0 && t->getHeight() != 0) {
        const f32 w = static_cast<f32>(t->getWidth()), h = static_cast<f32>(t->getHeight());
        left = 2.0f * destinationRect[0] / w - 1.0f;
        right = 2.0f * destinationRect[2] / w - 1.0f;
        top = 1.0f - 2.0f * destinationRect[1] / h;
        bottom = 1.0f - 2.0f * destinationRect[3] / h;
    }
    // The inputs carry no valid region of their own: it is the whole texture.
    f32 tx0 = 0, ty0 = 0, tx1 = 1, ty1 = 1;
    const Texture* in = inputs[0].current;
    if (!allZero(sourceRect) && in != nullptr && in->getWidth() != 0 && in->getHeight() != 0) {
        const f32 w = static_cast<f32>(in->getWidth()), h = static_cast<f32>(in->getHeight());
        tx0 = sourceRect[0] / w;
        ty0 = sourceRect[1] / h;
        tx1 = sourceRect[2] / w;
        ty1 = sourceRect[3] / h;
    }
    struct Quad {
        StandardVertex v[4];
        u16 i[6];
        VertexStreamImpl<StandardVertex> vertices;
        IndexStreamImpl<1> indices;
        Geometry geometry;
    };
    void* m = gfx->allocateFrameMemory(sizeof(Quad), 16);
    if (m == nullptr) return nullptr;
    auto* q = ::new (m) Quad{};
    const f32 corners[4][4] = {{left, top, tx0, ty0}, {right, top, tx1, ty0}, {left, bottom, tx0, ty1},
                               {right, bottom, tx1, ty1}};
    for (u32 k = 0; k < 4; ++k)
        q->v[k] = StandardVertex{{corners[k][0], corners[k][1], 0.0f}, {0, 0, 1}, {255, 255, 255, 255},
                                 {corners[k][2], corners[k][3]}};
    constexpr u16 kIndices[6] = {0, 1, 2, 2, 1, 3};
    std::memcpy(q->i, kIndices, sizeof kIndices);
    initStreamDesc<StandardVertex>(q->vertices, 4, q->v);
    initStreamDesc<u16>(q->indices, 6, q->i);
    // Frame memory is never destroyed: the geometry's data lives in the frame's upload space.
    if (!q->geometry.build(GeometryStreamsDesc{PrimitiveTriangles, &q->vertices, &q->indices, 0, 1}, "Filter"))
        return nullptr;
    return &q->geometry;
}

void FilterDrawable::draw(DrawContext& ctx) {
    if (!isReady() || ctx.device == nullptr || !ctx.device->isReady()) return;
    RenderDev& dev = *ctx.device;
    Screen* screen = getCurrentScreen(ctx);
    refreshInputs(ctx);
    const bool own = useOwnTargets != 0 && ownTargets.count != 0;
    const RenderTargetGroup* targets = own ? &ownTargets : (screen != nullptr ? &screen->currentGroup : nullptr);
    Geometry* quad = makeQuad(ctx, targets != nullptr ? *targets : RenderTargetGroup{});

    // Fixed-function state straight to the device: the cache forgets those groups.
    const f32* blendColor = dev.getStateBlock().v.blendColor;
    const f32 color[4] = {blendColor[0], blendColor[1], blendColor[2], blendColor[3]};
    dev.setBlendState(blendMode, color);
    dev.setTextureCount(inputCount);
    dev.setStencilState(stencilTest, stencilFunction, stencilReference, stencilMask, 0, 0, 0);
    dev.setDepthState(depthTest, depthWrite, depthFunction);
    if (RenderStateCache* cache = ctx.renderStateCache) {
        cache->blendMode = 0xFF;
        std::memset(cache->stencil, 0xFF, sizeof cache->stencil);
        std::memset(cache->depth, 0xFF, sizeof cache->depth);
        std::memset(cache->colorMasks, 0x00, sizeof cache->colorMasks);
        cache->textureCount = 0xFFFFFFFFu;
    }

    // Input i on unit i: the sampler of binding i takes it.
    Texture* bound[TextureSlots] = {};
    for (u32 i = 0; i < inputCount && i < TextureSlots; ++i) {
        InputSlot& in = inputs[i];
        Texture* t = in.current;
        if (t == nullptr && in.textureId >= 0) {
            const TextureInstance found = getTextureInstance(in.textureId);
            t = found.found ? found.texture : nullptr;
            if (t != nullptr && in.depth != 0) {
                Texture* depth = dynamic_cast<Texture*>(t->depthStencil);
                t = depth != nullptr ? depth : t;
            }
        }
        bound[i] = t;
    }
    for (Shader* stage : {vertexShader, fragmentShader})
        for (u32 i = 0; i < stage->getSymbolCount(); ++i) {
            ShaderSymbol* s = stage->findSymbol(stage->getSymbol(i).name);
            if (s != nullptr && s->kind == ShaderSymbol::Texture && s->binding < TextureSlots)
                s->texture = bound[s->binding];
        }

    if (own) {
        dev.setRenderTargetGroup(ownTargets);
        if (Surface* t = ownTargets.colors[0]) {
            t->applyViewport();
            t->applyScissor();
        }
    }
    dev.setColorMask(colorMasks);

    if (screen != nullptr) screenTargets = screen->currentGroup;
    const u32 ids[3] = {shaderIds[0], kNoShaderId, shaderIds[2]};
    // A stage without a program of its own keeps what is bound.
    const u32 stages = (ids[0] != kNoShaderId ? 1u : 0u) | 2u | (ids[2] != kNoShaderId ? 4u : 0u);
    if (!bindShaderPrograms(dev, ids, stages, 0)) dev.setShaders(vertexShader, fragmentShader, nullptr);
    uploadVertexSymbols();
    uploadFragmentSymbols();

    if (quad != nullptr && quad->getCore().isValid()) quad->drawOn(dev);
    // Drawn outside a filter renderer too (layouts, fonts): the screen's targets come back for
    // the batches after this one.
    if (own && screen != nullptr) screen->activateRenderTargetGroup(ctx, screen->lastAppliedGroup, false, true);
}

FilterRenderer::FilterRenderer() {
    flags = DrawingBatch::FlagNoCulling | DrawingBatch::FlagKeepDepth;
    setName("Filter");
    renderState.flags &= ~3u;
    renderState.depthTest = 0;
    renderState.depthWrite = 0;
    renderState.alphaTest = 0;
}

FilterRenderer* FilterRenderer::create() {
    Gfx* gfx = Gfx::getInstance();
    void* m = gfx != nullptr ? gfx->allocateFrameMemory(sizeof(FilterRenderer), 16) : nullptr;
    return m != nullptr ? ::new (m) FilterRenderer() : nullptr;
}

bool FilterRenderer::draw(DrawContext& ctx) {
    if (ctx.device == nullptr) return true;
    if (ctx.renderStateCache != nullptr)
        applyRenderState(*ctx.renderStateCache, *ctx.device, getCurrentScreen(ctx), renderState);
    ctx.device->setSkinningMode(0);
    ctx.device->setVertexLayout(&VertexTraits<StandardVertex>::layout());
    if (copyScreenState != 0)
        if (Screen* screen = getCurrentScreen(ctx)) screenTargets = screen->currentGroup;
    return true;
}

void FilterRenderer::endDraw(DrawContext& ctx) {
    if (copyScreenState == 0) return;
    if (Screen* screen = getCurrentScreen(ctx)) screen->activateRenderTargetGroup(ctx, screenTargets, false, true);
}

u32 findProgramId(ShaderDb& db, u32 kind, const char* name, u32 stage) {
    const ShaderGroup* group = findShaderGroup(&db, kind, name, stage);
    return group != nullptr ? group->getShaderId(0) : kNoShaderId;
}

void getShadowCastPrograms(u32 out[3], u32 kind, bool skinning) {
    static constexpr const char* kNames[5] = {"shadow_cast", "shadow_cast_float2", "shadow_cast_materialid",
                                              "shadow_cast_materialid", "shadow_cast_with_alpha"};
    out[0] = out[1] = out[2] = kNoShaderId;
    Gfx* gfx = Gfx::getInstance();
    ShaderDb* db = gfx != nullptr ? gfx->getShaderDb() : nullptr;
    if (kind > 4 || db == nullptr) return;
    const std::string name = std::string(kNames[kind]) + (skinning ? "_skinning" : "");
    out[0] = findProgramId(*db, FilterDrawable::ShaderKind, name.c_str(), 0);
    out[2] = findProgramId(*db, FilterDrawable::ShaderKind, name.c_str(), 2);
}

void StreamOutput::draw(DrawContext& ctx) {
    if (ctx.device != nullptr) ctx.device->drawStreamOutput(pair->readRecord());
}

} // namespace ks::gfx
