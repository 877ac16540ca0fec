#include "ks/gfx/FilterRenderer.h"

#include <cstring>
#include <new>
#include <string>

#include "ks/gfx/BuiltinGeometrySet.h"
#include "ks/gfx/DrawContext.h"
#include "ks/gfx/Gfx.h"
#include "ks/gfx/GpuBuffer.h"
#include "ks/gfx/RenderDev.h"
#include "ks/gfx/RenderTexture.h"
#include "ks/gfx/Screen.h"
#include "ks/gfx/ShaderDb.h"
#include "ks/gfx/ShaderGroup.h"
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

void FilterDrawable::draw(DrawContext& ctx) {
    if (!isReady() || ctx.device == nullptr || !ctx.device->isReady()) return;
    RenderDev& dev = *ctx.device;
    Screen* screen = getCurrentScreen(ctx);
    if (output != nullptr) {
        RenderTargetGroup targets;
        targets.push(output);
        dev.setRenderTargetGroup(targets);
        const i32 x0 = static_cast<i32>(outputRect[0]), y0 = static_cast<i32>(outputRect[1]);
        const i32 x1 = static_cast<i32>(outputRect[2]), y1 = static_cast<i32>(outputRect[3]);
        if (x1 > x0 && y1 > y0) {
            dev.setViewport(x0, y0, x1 - x0, y1 - y0);
            dev.setScissor(x0, y0, x1 - x0, y1 - y0);
        } else {
            output->applyViewport();
            output->applyScissor();
        }
        // One texel of the output, for filters that step across it.
        if (output->getWidth() != 0 && output->getHeight() != 0) {
            const f32 rcp[4] = {1.0f / static_cast<f32>(output->getWidth()),
                                1.0f / static_cast<f32>(output->getHeight()), 0.0f, 0.0f};
            setParameter(first, "rcpFrame", rcp, sizeof rcp);
            setParameter(second, "rcpFrame", rcp, sizeof rcp);
        }
    }
    const f32 none[4] = {0, 0, 0, 0};
    dev.setDepthState(0, 0, 7);
    dev.setBlendState(blendMode, none);
    applyFirstParameters();
    applySecondParameters();
    // Texture slot i is the sampler at binding i.
    for (Shader* stage : {vertexShader, fragmentShader})
        for (u32 i = 0; i < stage->getSymbolCount(); ++i) {
            ShaderSymbol* s = stage->findSymbol(stage->getSymbol(i).name);
            if (s != nullptr && s->kind == ShaderSymbol::Texture && s->binding < TextureSlots)
                s->texture = textures[s->binding];
        }
    dev.setShaders(vertexShader, fragmentShader, nullptr);
    // The graphics system's full-screen quad; the viewport above places it. Without the set
    // there is nothing to draw with.
    Gfx* gfx = ctx.gfx != nullptr ? ctx.gfx : Gfx::getInstance();
    BuiltinGeometrySet* shapes = gfx != nullptr ? gfx->getBuiltinGeometrySet() : nullptr;
    if (Geometry* quad = shapes != nullptr ? shapes->get(BuiltinGeometrySet::FullScreenQuad) : nullptr)
        quad->drawOn(dev);
    // The screen's targets come back for the batches after this one.
    if (output != nullptr && screen != nullptr)
        screen->activateRenderTargetGroup(ctx, screen->lastAppliedGroup, false, true);
}

FilterRenderer::FilterRenderer() {
    flags = 0;
    setName("Filter");
}

FilterRenderer* FilterRenderer::create() {
    Gfx* gfx = Gfx::getInstance();
    void* m = gfx != nullptr ? gfx->allocateFrameMemory(sizeof(FilterRenderer), 16) : nullptr;
    return m != nullptr ? ::new (m) FilterRenderer() : nullptr;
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
