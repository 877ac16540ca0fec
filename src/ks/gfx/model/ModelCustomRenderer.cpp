#include "ks/gfx/model/ModelCustomRenderer.h"

#include <string>

#include "ks/gfx/DrawContext.h"
#include "ks/gfx/GeometryRenderer.h"
#include "ks/gfx/Gfx.h"
#include "ks/gfx/RenderDev.h"
#include "ks/gfx/ShaderGroup.h"
#include "ks/gfx/model/Model.h"
#include "ks/memory/Allocation.h"

namespace ks::gfx {

namespace {

constexpr u32 kGroupKind = 8;
constexpr const char* kUniformNames[ModelShaderBinding::UniformCount] = {
    "mPallet",        "mPrevPallet",    "vMorphWeights",  "tMorphTexture0", "tMorphTexture1",
    "tMorphTexture2", "tMorphTexture3", "tMorphTexture4", "tMorphTexture5",
};

i32 findUniform(const ShaderGroup& group, const char* name) {
    for (u32 t = 0; t < ShaderGroup::SymbolTableCount; ++t) {
        const u32 i = group.findSymbolIndex(t, name);
        if (i != 0xFFFFFFFFu) return static_cast<i32>(i);
    }
    return -1;
}

void drop(ShaderGroup*& g) {
    if (g != nullptr) g->releaseReference();
    g = nullptr;
}

ShaderGroup* take(ShaderDb* db, const std::string& name, u32 stage) {
    ShaderGroup* g = findShaderGroup(db, kGroupKind, name.c_str(), stage);
    if (g != nullptr) g->addReference();
    return g;
}

u32 rowFor(const ShaderGroup& g, u32 key) {
    const i32 row = g.findRow(key);
    return row >= 0 ? static_cast<u32>(row) : 0u;
}

} // namespace

ModelShaderBinding::~ModelShaderBinding() { release(); }

void ModelShaderBinding::release() {
    for (ShaderGroup*& g : groups)
        drop(g);
    for (ShaderGroup*& g : skinnedGroups)
        drop(g);
    rows[0] = rows[1] = programs[0] = programs[1] = 0xFFFFFFFFu;
    for (i32& u : uniforms)
        u = -1;
    named = 0;
}

bool ModelShaderBinding::setup(const char* name, bool sharedSymbols) {
    release();
    Gfx* gfx = Gfx::getInstance();
    ShaderDb* db = gfx != nullptr ? gfx->getShaderDb() : nullptr;
    if (name == nullptr || db == nullptr) return false;
    named = 1;
    groups[0] = take(db, name, 0);
    groups[1] = take(db, name, 2);
    if (!isSet()) {
        release();
        return false;
    }
    const std::string skinned = std::string(name) + "_skinning";
    skinnedGroups[0] = take(db, skinned, 0);
    skinnedGroups[1] = take(db, skinned, 2);
    shared = sharedSymbols ? 1 : 0;
    // The morph textures count only where the weights do.
    uniforms[Palette] = findUniform(*groups[0], kUniformNames[Palette]);
    uniforms[PrevPalette] = findUniform(*groups[0], kUniformNames[PrevPalette]);
    uniforms[MorphWeights] = findUniform(*groups[0], kUniformNames[MorphWeights]);
    if (uniforms[MorphWeights] != -1)
        for (u32 t = MorphTexture0; t < UniformCount; ++t)
            uniforms[t] = findUniform(*groups[0], kUniformNames[t]);
    return true;
}

void ModelShaderBinding::programsFor(u32 key, bool skinned, u32 out[3]) const {
    ShaderGroup* const* pair = skinned && skinnedGroups[0] != nullptr && skinnedGroups[1] != nullptr ? skinnedGroups : groups;
    out[0] = out[1] = out[2] = kNoShaderId;
    if (pair[0] == nullptr || pair[1] == nullptr) return;
    out[0] = pair[0]->getShaderId(rowFor(*pair[0], key));
    out[2] = pair[1]->getShaderId(rowFor(*pair[1], key));
}

void ModelCustomRenderer::operator delete(void* p) {
    ks::memory::free(p);
}

bool ModelCustomRenderer::bindPrograms(ModelShaderBinding& b, RenderDev& device, bool skinned) {
    const u32 key = computeShaderVariantKey(device);
    u32 ids[3];
    b.programsFor(key, skinned, ids);
    if (ids[0] == kNoShaderId || ids[2] == kNoShaderId) return false;
    // The pair stays bound while the units keep asking for it.
    if (b.programs[0] == ids[0] && b.programs[1] == ids[2]) return true;
    if (!bindShaderPrograms(device, ids, 0xFFFFFFFFu, key)) return false;
    b.programs[0] = ids[0];
    b.programs[1] = ids[2];
    b.rows[0] = b.groups[0] != nullptr ? rowFor(*b.groups[0], key) : 0xFFFFFFFFu;
    b.rows[1] = b.groups[1] != nullptr ? rowFor(*b.groups[1], key) : 0xFFFFFFFFu;
    return true;
}

void ModelCustomRenderer::resetBinding(ModelShaderBinding& b) {
    b.rows[0] = b.rows[1] = b.programs[0] = b.programs[1] = 0xFFFFFFFFu;
}

void ModelCustomRenderer::drawUnit(Model& model, u32 index, RenderDev& device) {
    model.drawUnitGeometry(index, device);
}

u32 ModelCustomRenderer::drawUnits(Model& model, DrawContext& ctx) {
    RenderDev& dev = *ctx.device;
    u32 drawn = 0;
    const u16* list = model.getDrawList(0);
    for (u32 k = 0; k < model.getDrawListCount(0); ++k) {
        const u16 index = list[k];
        const mdl::DrawUnit* u = model.unitDrawable(index, ctx);
        if (u == nullptr || !acceptsUnit(ctx, *u)) continue;
        model.setUnitTransform(index, dev);
        if (!bindUnit(model, index, dev)) continue;
        bindPalette(model, index, dev);
        bindMorph(dev);
        drawUnit(model, index, dev);
        ++drawn;
    }
    model.resetUnitDrawState(dev);
    return drawn;
}

bool ModelShadowRenderer::acceptsUnit(DrawContext&, const mdl::DrawUnit& unit) {
    return unit.material != nullptr && unit.material->shadowCaster != 0;
}

u32 ModelShadowRenderer::unitKey(const mdl::DrawUnit& unit) {
    return unit.material != nullptr ? unit.material->shaderKind : 0u;
}

void ModelShadowRenderer::draw(Model& model, DrawContext& ctx, u32) {
    unitsCast = 0;
    if (enabled == 0 || ctx.device == nullptr || !binding.isSet()) return;
    RenderDev& dev = *ctx.device;
    dev.setShaders(nullptr, nullptr, nullptr);
    resetBinding(binding);
    const f32 none[4] = {0, 0, 0, 0};
    dev.setBlendState(1, none);
    unitsCast = drawUnits(model, ctx);
    dev.setShaders(nullptr, nullptr, nullptr);
}

bool ModelShadowRenderer::bindUnit(Model& model, u32 index, RenderDev& device) {
    // The skinned pair for units whose palette is on the device.
    return bindPrograms(binding, device, model.unitSkinned(index));
}

void ModelShadowRenderer::bindPalette(Model&, u32, RenderDev&) {
    // The unit's transform put its palette on the device already ("mPallet" is a built-in).
}

const char* shadowCastGroupName(u32 index) {
    switch (index) {
    case 1: return "shadow_cast_float2";
    case 2:
    case 3: return "shadow_cast_materialid";
    case 4: return "shadow_cast_with_alpha";
    case 5: return "shadow_cast_half";
    default: return "shadow_cast";
    }
}

const char* setShadowCastGroups(u32 index, ModelShaderBinding& binding) {
    const char* name = shadowCastGroupName(index);
    return binding.setup(name, true) ? name : nullptr;
}

} // namespace ks::gfx
