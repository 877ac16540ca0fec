#include "ks/efx/ModelRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "ks/efx/Base.h"
#include "ks/efx/BuiltinTables.h"
#include "ks/efx/ByteLoad.h"
#include "ks/efx/Root.h"
#include "ks/efx/Sys.h"
#include "ks/gfx/Camera.h"
#include "ks/gfx/DrawContext.h"
#include "ks/gfx/Gfx.h"
#include "ks/gfx/RenderDev.h"
#include "ks/gfx/RenderState.h"
#include "ks/gfx/model/Model.h"
#include "ks/math/Math.h"
#include "nn/diag/Log.h"

namespace ks::efx {

namespace {

constexpr u32 OffNodeDrawFlags = 28, OffBlendType = 1636, OffSortBiasIndex = 1640, OffCameraOffset = 1652,
              OffDepthBias = 1660, OffBlendByte = 1908, OffDrawOrder = 1912, OffPositionMode = 1916;
constexpr u32 DrawFlagDepthTest = 1u << 24, DrawFlagDepthWrite = 1u << 25;
// The effect blend types as the graphics system's blend modes, as the other renderers take them.
constexpr u8 BlendModes[5] = {0, 2, 0, 3, 4};

f32 length3(const f32 v[3]) {
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

} // namespace

ModelRenderer::ModelRenderer(Root& r, Emitter& e) : root(&r), emitter(&e), record(e.bytes()) {
    setName("efx::ModelRenderer");
    // Models are placed and collected on the thread that drew the effect.
    flags &= ~FlagParallel;
    const Sys* s = Sys::getInstance();
    if (s != nullptr && s->camera != nullptr) std::memcpy(eye, s->camera->eye, sizeof eye);
}

ModelRenderer* ModelRenderer::create(DrawContext&, Root& root, Emitter& emitter) {
    ks::gfx::Gfx* gfx = ks::gfx::Gfx::getInstance();
    void* m = gfx != nullptr ? gfx->allocateFrameMemory(sizeof(ModelRenderer), 16) : nullptr;
    return m != nullptr ? ::new (m) ModelRenderer(root, emitter) : nullptr;
}

f32 ModelRenderer::getDepth(ks::gfx::DrawContext& ctx) {
    const f32* p = record != nullptr && i32At(record, OffPositionMode) == 1 ? emitter->transform.worldMatrix + 12
                                                                            : root->worldMatrix + 12;
    const f32 d[3] = {p[0] - eye[0], p[1] - eye[1], p[2] - eye[2]};
    f32 bias = root->depthBias + (record != nullptr ? f32At(record, OffDepthBias) : 0.0f);
    const u32 index = record != nullptr ? u32At(record, OffSortBiasIndex) : 0;
    if (index != 0 && index + 10 < SortBiasCount) bias += SortBiasTable[index + 10];
    return RendererBase::sortDepth(length3(d), bias, ctx.sortMode);
}

void ModelRenderer::prepare(ks::gfx::DrawContext& ctx) {
    ks::gfx::DrawingBatch::prepare(ctx);
}

f32 ModelRenderer::applyCameraOffset(const f32 view[16], f32 offset, f32 matrix[16], f32 viewOffset[3]) {
    viewOffset[0] = viewOffset[1] = viewOffset[2] = 0.0f;
    if (offset == 0.0f) return 1.0f;
    const f32* t = matrix + 12;
    f32 v[3];
    for (int i = 0; i < 3; ++i)
        v[i] = view[i] * t[0] + view[4 + i] * t[1] + view[8 + i] * t[2] + view[12 + i];
    const f32 length = length3(v);
    if (!(v[2] < 0.0f) || !(length > 0.0f)) return 1.0f;
    const f32 k = std::max(0.0f, (length - offset) / length);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            matrix[4 * r + c] *= k;
    for (int i = 0; i < 3; ++i)
        viewOffset[i] = -offset * v[i] / length;
    return k;
}

void ModelRenderer::update(ks::gfx::DrawContext&) {
    const Sys* s = Sys::getInstance();
    const ks::gfx::Camera* camera = s != nullptr ? s->camera : nullptr;
    if (root->testCamera(camera)) {
        flags |= FlagEmpty;
        return;
    }
    const bool backwards = record != nullptr && i32At(record, OffDrawOrder) == 1;
    auto take = [&](Base& node) {
        if (node.getKind() != KindParticle || modelCount >= Capacity) return;
        auto& p = static_cast<Particle&>(node);
        if (p.modelUnit.unit.model == nullptr || p.getState() != StateRunning || p.testVisibility(eye) ||
            p.color.output1[3] == 0.0f || (p.modelUnit.unit.model->flags & ks::gfx::ModelHidden) != 0)
            return;
        f32 m[16];
        std::memcpy(m, p.modelUnit.world, sizeof m);
        f32 offset[3];
        if (camera != nullptr && record != nullptr)
            applyCameraOffset(camera->view, f32At(record, OffCameraOffset), m, offset);
        // The particle keeps its reference until the frame's drawing has run (its release waits
        // for the GPU in delayed disposal), so the batch takes none of its own.
        p.modelUnit.unit.model->setWorldMatrix(m, {false, true});
        models[modelCount++] = p.modelUnit.unit.model;
    };
    const Emitter::ChildList& children = emitter->getChildren();
    for (Base* node = backwards ? children.back() : children.front(); node != nullptr;
         node = backwards ? node->getPrev() : node->getNext())
        take(*node);
    if (modelCount == 0) flags |= FlagEmpty;
}

bool ModelRenderer::draw(ks::gfx::DrawContext& ctx) {
    return ctx.device != nullptr && modelCount != 0;
}

bool ModelRenderer::perModelState() const {
    return modelCount != 0 && models[0]->getMaterialCount() >= 2;
}

u32 ModelRenderer::bindWeightedTextures(ks::gfx::mdl::Mesh& mesh, ks::gfx::RenderDev& device) {
    ks::gfx::mdl::MeshRuntime& rt = mesh.runtime;
    if (rt.morphs == nullptr || rt.morphOrder == nullptr || rt.morphCount == 0) {
        ks::gfx::setMorphEnabled(device, false);
        return 0;
    }
    // The weights the mesh's animation set are the list's weights.
    u32 n = 0;
    for (u32 k = 0; k < rt.morphCount; ++k) {
        if (k < ks::gfx::mdl::Mesh::MorphWeightCapacity) rt.morphs[k].weight = mesh.morphWeights[k];
        if (rt.morphs[k].weight > 0.0f) rt.morphOrder[n++] = static_cast<u16>(k);
    }
    if (n > WeightedTextureSlots) ks::gfx::sortMorphTargetsByWeight(rt.morphOrder, rt.morphOrder + n, rt.morphs);
    const u32 slots = std::min(n, WeightedTextureSlots);
    ks::gfx::setMorphEnabled(device, true);
    for (u32 k = 0; k < slots; ++k) {
        const ks::gfx::mdl::MorphRecord& m = rt.morphs[rt.morphOrder[k]];
        ks::gfx::bindMorphTexture(m, device, k);
        ks::gfx::setMorphWeight(device, k, m.weight);
    }
    for (u32 k = slots; k < WeightedTextureSlots; ++k)
        ks::gfx::setMorphWeight(device, k, 0.0f);
    // The order array is the mesh's own: put it back for the next user.
    for (u32 k = 0; k < rt.morphCount; ++k)
        rt.morphOrder[k] = static_cast<u16>(k);
    return slots;
}

void ModelRenderer::drawModelMeshes(ks::gfx::DrawContext& ctx, ks::gfx::Model& m, const ks::gfx::RenderState& state,
                                    ks::gfx::RenderStateCache& cache) {
    if ((m.flags & ks::gfx::ModelHidden) != 0) return;
    ks::gfx::RenderDev& dev = *ctx.device;
    const bool lit = (m.renderFlags & 1u) != 0;
    for (u32 i = 0; i < m.getDrawUnitCount(); ++i) {
        ks::gfx::mdl::DrawUnit* u = m.unitDrawable(i, ctx);
        if (u == nullptr) continue;
        // The material's colours and texture over the effect's state.
        const ks::gfx::mdl::Material& mat = *u->material;
        ks::gfx::RenderState rs = state;
        for (u32 c = 0; c < 4; ++c)
            rs.modifierColor[c] = mat.colour[c] * static_cast<f32>((mat.packedColour >> (8 * c)) & 0xFF) / 255.0f;
        if (mat.textures[0].textureId >= 0) {
            rs.textures[0] = static_cast<u32>(mat.textures[0].textureId);
            rs.textureCount = 1;
        }
        ks::gfx::applyRenderState(cache, dev, nullptr, rs);
        m.setUnitTransform(i, dev);
        ctx.blockKey = 0xFFFF;
        if (lit) ks::gfx::setupUnitLights(m, *u, ctx);
        dev.setTexCoordOffset(u->material->textureOffset[0], u->material->textureOffset[1], 0);
        u->material->bindTextures(dev);
        if (!m.bindMaterialPrograms(*u->material, dev)) continue;
        weightedSlots += bindWeightedTextures(*u->mesh, dev);
        if (ks::gfx::drawUnitGroups(m, i, ctx) != 0) ++unitsDrawn;
    }
    dev.setShaders(nullptr, nullptr, nullptr);
    ks::gfx::setMorphEnabled(dev, false);
    m.resetUnitDrawState(dev);
}

void ModelRenderer::execute(ks::gfx::DrawContext& ctx) {
    if (modelCount == 0 || ctx.device == nullptr) return;
    unitsDrawn = weightedSlots = 0;
    const bool perModel = perModelState();
    if (perModel) {
        for (u32 i = 0; i < modelCount; ++i)
            setupRenderState(ctx, *models[i]);
    } else {
        ks::gfx::RenderDev& dev = *ctx.device;
        ks::gfx::RenderState rs;
        ks::gfx::getDefaultRenderState(&rs);
        if (record != nullptr) {
            const u32 drawFlags = emitter->record != nullptr && emitter->record->header() != nullptr
                                      ? detail::loadAt<u32>(emitter->record->header(), OffNodeDrawFlags)
                                      : 0;
            rs.depthTest = (drawFlags & DrawFlagDepthTest) != 0 ? 1 : 0;
            rs.depthWrite = (drawFlags & DrawFlagDepthWrite) != 0 ? 1 : 0;
            const i32 blend = record[OffBlendByte] != 0 ? record[OffBlendByte] : i32At(record, OffBlendType);
            rs.blendMode = BlendModes[blend >= 0 && blend < 5 ? blend : 0];
        }
        ks::gfx::RenderStateCache own;
        ks::gfx::RenderStateCache* cache = ctx.renderStateCache;
        if (cache == nullptr) {
            ks::gfx::RenderDev::applyDefaultRenderState(own, dev);
            cache = &own;
        }
        const Sys* s = Sys::getInstance();
        if (s != nullptr && s->camera != nullptr) {
            f32 vp[16];
            ks::math::mulMatrix44(vp, s->camera->projection, s->camera->view);
            dev.setMatrix(ks::gfx::MatrixView, s->camera->view);
            dev.setMatrix(ks::gfx::MatrixViewProjection, vp);
        }
        for (u32 i = 0; i < modelCount; ++i)
            drawModelMeshes(ctx, *models[i], rs, *cache);
    }
    // The first batches, and the first whose meshes bind weighted textures.
    static u32 told = 0;
    static bool toldWeighted = false;
    if (told < 2 || (weightedSlots != 0 && !toldWeighted)) {
        ++told;
        toldWeighted = toldWeighted || weightedSlots != 0;
        nn::diag::LogVerbose(1,
                             "efx: model renderer: %u particle models (%s), %u draw units, %u weighted texture slots",
                             modelCount, perModel ? "state per model" : "state once", unitsDrawn, weightedSlots);
    }
}

} // namespace ks::efx
