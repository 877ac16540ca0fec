#include "ks/gfx/model/ModelCustomRenderer.h"

#include <cstring>
#include <new>
#include <string>

#include "ks/gfx/BuiltinGeometrySet.h"
#include "ks/gfx/DrawContext.h"
#include "ks/gfx/Geometry.h"
#include "ks/gfx/Primitive.h"
#include "ks/gfx/RenderState.h"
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

OcclusionQueryGeometry::~OcclusionQueryGeometry() {
    if (queryId != -1)
        if (Gfx* gfx = Gfx::getInstance(); gfx != nullptr && gfx->getOcclusionQueryPool() != nullptr)
            gfx->getOcclusionQueryPool()->release(queryId);
    delete own;
}

namespace {

i32 takeQuery() {
    Gfx* gfx = Gfx::getInstance();
    return gfx != nullptr && gfx->getOcclusionQueryPool() != nullptr ? gfx->getOcclusionQueryPool()->acquire() : -1;
}

} // namespace

bool OcclusionQueryGeometry::useBuiltinGeometry() {
    if (geometry != nullptr) return true;
    Gfx* gfx = Gfx::getInstance();
    BuiltinGeometrySet* set = gfx != nullptr ? gfx->getBuiltinGeometrySet() : nullptr;
    geometry = set != nullptr ? set->get(5) : nullptr;
    if (geometry == nullptr) return false;
    queryId = takeQuery();
    builtin = 1;
    return true;
}

bool OcclusionQueryGeometry::buildBox(const f32 b[6], ks::memory::MemoryPool* pool) {
    if (geometry != nullptr) return true;
    const f32 corners[BoxVertexCount][3] = {
        {b[0], b[1], b[2]}, {b[0], b[4], b[2]}, {b[3], b[4], b[2]}, {b[3], b[1], b[2]},
        {b[3], b[4], b[5]}, {b[0], b[4], b[5]}, {b[0], b[1], b[5]}, {b[3], b[1], b[5]},
    };
    static constexpr u16 kTriangles[BoxIndexCount] = {0, 1, 2, 0, 2, 3, 5, 2, 1, 5, 4, 2, 3, 2, 7, 7, 2, 4,
                                                      7, 4, 5, 7, 5, 6, 6, 5, 1, 6, 1, 0, 0, 3, 7, 0, 7, 6};
    std::memcpy(vertices, corners, sizeof vertices);
    std::memcpy(indices, kTriangles, sizeof indices);
    auto* g = new Geometry();
    GeometryDesc d;
    d.primitiveType = 3;
    d.vertices = vertices;
    d.vertexBytes = sizeof vertices;
    d.vertexCount = BoxVertexCount;
    d.stride = sizeof(PositionVertex);
    d.layout = &VertexTraits<PositionVertex>::layout();
    d.indices = indices;
    d.indexBytes = sizeof indices;
    d.indexCount = BoxIndexCount;
    d.flags = GeometryDesc::FlagCopy;
    if (!g->build(d, pool, "OcclusionQueryBox")) {
        delete g;
        return false;
    }
    own = geometry = g;
    queryId = takeQuery();
    builtin = 0;
    return true;
}

void OcclusionQueryGeometry::drawQuery(RenderDev& device) {
    if (geometry == nullptr) return;
    Gfx* gfx = Gfx::getInstance();
    OcclusionQueryPool* queries = gfx != nullptr ? gfx->getOcclusionQueryPool() : nullptr;
    const u64 report = queries != nullptr ? queries->reportAddress(queryId, device) : 0;
    // Without a query to answer the box is still drawn: the pass stays the same.
    if (report != 0) device.beginSamplesQuery();
    geometry->drawOn(device);
    if (report != 0) device.endSamplesQuery(report);
}

void setOcclusionQueryState(RenderDev& device, const f32 colour[4]) {
    const f32 none[4] = {0, 0, 0, 0};
    device.setBlendState(1, none);
    const u8 masks[8] = {};
    device.setColorMask(masks);
    RasterState raster;
    raster.polygonOffsetUnits = -16.0f;
    device.setRasterState(raster);
    device.setDepthState(1, 0, 5);
    device.setVertexLayout(&RenderDevBase::getDefaultVertexLayout());
    device.setModifierColor(colour[0], colour[1], colour[2], colour[3]);
}

ModelOcclusionRenderer::~ModelOcclusionRenderer() {
    for (ShaderGroup*& g : occlusionGroups)
        drop(g);
}

bool ModelOcclusionRenderer::setup(Model& model, bool builtinGeometry) {
    if (!binding.setup("silhouette", true)) return false;
    Gfx* gfx = Gfx::getInstance();
    ShaderDb* db = gfx != nullptr ? gfx->getShaderDb() : nullptr;
    for (u32 k = 0; k < 2; ++k) {
        drop(occlusionGroups[k]);
        occlusionGroups[k] = take(db, "occlusion", k == 0 ? 0 : 2);
    }
    if (builtinGeometry) {
        query.useBuiltinGeometry();
    } else {
        const ModelBounds& b = model.editBounds();
        const f32 r = b.localRadius;
        const f32 box[6] = {b.localCentre[0] - r, b.localCentre[1] - r, b.localCentre[2] - r,
                            b.localCentre[0] + r, b.localCentre[1] + r, b.localCentre[2] + r};
        query.buildBox(box, pool);
    }
    enabled = 1;
    return true;
}

void ModelOcclusionRenderer::draw(Model& model, DrawContext& ctx, u32) {
    if (enabled == 0 || ctx.device == nullptr || !binding.isSet() || (ctx.passKind & 0x40u) == 0) return;
    resetBinding(binding);
    setOcclusionQueryState(*ctx.device, colour);
    drawUnits(model, ctx);
    ctx.device->setShaders(nullptr, nullptr, nullptr);
}

bool ModelOcclusionRenderer::bindUnit(Model& model, u32 index, RenderDev& device) {
    return bindPrograms(binding, device, model.unitSkinned(index));
}

void ModelOcclusionRenderer::drawQueryGeometry(Model& model, DrawContext& ctx) {
    queriesDrawn = 0;
    if (enabled == 0 || ctx.device == nullptr || (ctx.passKind & 0x40u) == 0 || query.geometry == nullptr) return;
    if (occlusionGroups[0] == nullptr || occlusionGroups[1] == nullptr) return;
    RenderDev& dev = *ctx.device;
    resetBinding(binding);
    setOcclusionQueryState(dev, colour);
    f32 world[16];
    std::memcpy(world, model.getWorldMatrix(), sizeof world);
    if (query.builtin != 0) {
        // The built-in geometry is a unit shape: scaled to the world sphere and placed on it.
        const f32* sphere = model.editBounds().worldSphere;
        for (u32 i = 0; i < 12; ++i)
            world[i] *= sphere[3];
        world[12] = sphere[0];
        world[13] = sphere[1];
        world[14] = sphere[2];
        world[15] = 1.0f;
    }
    dev.setMatrix(MatrixWorld, world);
    const u32 ids[3] = {occlusionGroups[0]->getShaderId(0), kNoShaderId, occlusionGroups[1]->getShaderId(0)};
    if (ids[0] == kNoShaderId || ids[2] == kNoShaderId || !bindShaderPrograms(dev, ids, 0xFFFFFFFFu, 0)) return;
    query.drawQuery(dev);
    ++queriesDrawn;
    dev.setShaders(nullptr, nullptr, nullptr);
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
