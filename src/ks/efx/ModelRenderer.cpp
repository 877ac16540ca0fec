#include "ks/efx/ModelRenderer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>

#include "ks/efx/Base.h"
#include "ks/efx/BuiltinTables.h"
#include "ks/efx/ByteLoad.h"
#include "ks/efx/ParticleModel.h"
#include "ks/efx/Root.h"
#include "ks/efx/ShaderBinding.h"
#include "ks/efx/Sys.h"
#include "ks/gfx/Camera.h"
#include "ks/gfx/DrawContext.h"
#include "ks/gfx/Gfx.h"
#include "ks/gfx/RenderDev.h"
#include "ks/efx/Renderer.h"
#include "ks/gfx/RenderState.h"
#include "ks/gfx/model/Model.h"
#include "ks/math/Math.h"
#include "nn/diag/Log.h"

namespace ks::efx {

namespace {

constexpr u32 OffNodeDrawFlags = 28, OffBlendType = 1636, OffSortBiasIndex = 1640, OffCameraOffset = 1652,
              OffDepthBias = 1660, OffBlendByte = 1908, OffDrawOrder = 1912, OffPositionMode = 1916;
constexpr u32 DrawFlagDepthTest = 1u << 24, DrawFlagDepthWrite = 1u << 25;
constexpr u32 OffShaderGroup = 11592, ShaderGroupBytes = 24;
constexpr u32 OffVertexAnimationMode = 10164;
constexpr u32 OffExtValue = 8864, OffShadowByte = 8852, OffShadowMode = 8856, OffFadeWord = 8868;

void transformPoint(const f32 m[16], const f32 p[3], f32 out[3]) {
    for (int i = 0; i < 3; ++i)
        out[i] = p[0] * m[i] + p[1] * m[4 + i] + p[2] * m[8 + i] + m[12 + i];
}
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

void billboardMatrix(const ks::gfx::Camera& camera, f32 out[16], i32 type, const f32 node[16], const f32 rotation[16]) {
    f32 c[16];
    selectCameraMatrix(camera, type, c);
    if (type >= 4 && type <= 6) {
        ks::math::mulMatrix44(out, c, node);
        for (int i = 0; i < 3; ++i)
            out[12 + i] += camera.inverseView[12 + i];
    } else {
        f32 r[16];
        std::memcpy(r, rotation, sizeof r);
        r[3] = r[7] = r[11] = r[12] = r[13] = r[14] = 0.0f;
        r[15] = 1.0f;
        ks::math::mulMatrix44(out, c, r);
        out[3] = out[7] = out[11] = 0.0f;
        std::memcpy(out + 12, node + 12, 12);
    }
    out[15] = 1.0f;
}

u32 ModelRenderer::getBatchKind() {
    static const u32 kind = static_cast<u32>(ks::gfx::DrawingBatch::nextTypeId());
    return kind;
}

f32 ModelRenderer::getDepth(ks::gfx::DrawContext& ctx) {
    if ((flags & Flag2D) != 0) return fixedDepth;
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
        f32* offset = offsets[modelCount];
        offset[0] = offset[1] = offset[2] = 0.0f;
        if (camera != nullptr && record != nullptr)
            applyCameraOffset(camera->view, f32At(record, OffCameraOffset), m, offset);
        particles[modelCount] = &p;
        // The particle keeps its reference until the frame's drawing has run (its release waits
        // for the GPU in delayed disposal), so the batch takes none of its own.
        // A particle that moved carries its model along, animated or not.
        ks::gfx::Model& model = *p.modelUnit.unit.model;
        const bool moved = std::memcmp(model.getWorldMatrix(), m, sizeof m) != 0;
        model.setWorldMatrix(m, {moved, true, true});
        models[modelCount++] = p.modelUnit.unit.model;
    };
    const Emitter::ChildList& children = emitter->getChildren();
    for (Base* node = backwards ? children.back() : children.front(); node != nullptr;
         node = backwards ? node->getPrev() : node->getNext())
        take(*node);
    if (modelCount == 0) flags |= FlagEmpty;
    // A screen-space batch draws every list of its models whatever the pass.
    if ((flags & Flag2D) != 0) {
        rendererFlags |= RendererFixedMode;
        storedMode = 0xFFFFFFFFu;
        static std::atomic<bool> told{false};
        if (modelCount != 0 && !told.exchange(true))
            nn::diag::LogVerbose(
                1, "efx: model renderer on a screen-space layer: %u model(s) at depth %.2f, every list drawn",
                modelCount, fixedDepth);
    }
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

u64 ModelRenderer::getStateSortKey() const {
    return emitterSortKey(record);
}

u32 ModelRenderer::writeMaterialBlocks(ks::gfx::RenderDev& dev, u32 index) {
    const Particle* p = particles[index];
    if (p == nullptr || emitter == nullptr || record == nullptr) return 0;
    // The device keeps vertex, fragment, geometry.
    StagePrograms programs;
    programs.stage[0] = dev.getBoundShader(0);
    programs.stage[2] = dev.getBoundShader(1);
    ShaderBindingContext& b = emitter->binding;
    b.bindSymbols(*emitter, programs);
    u32 found = 0;
    const f32 ext[4] = {offsets[index][0], offsets[index][1], offsets[index][2], f32At(record, OffExtValue)};
    if (b.vExt.valid()) {
        setUniformBlock(b.vExt, programs, ext, sizeof ext);
        found |= 1u;
    }
    // The particle's texture layers: offset and scale, then rotation and pivot.
    TextureLayerParams layers[UvSetCount];
    const f32 size[3] = {1, 1, 1};
    p->textureSet.writeVertexParameters(layers, size, 0x1C);
    f32 ofs[4 * UvSetCount], rot[4 * UvSetCount];
    for (u32 k = 0; k < UvSetCount; ++k) {
        std::memcpy(ofs + 4 * k, layers[k].offsetScale, 16);
        std::memcpy(rot + 4 * k, layers[k].rotation, 16);
    }
    if (b.vTexOfsScl.valid()) {
        setUniformBlock(b.vTexOfsScl, programs, ofs, sizeof ofs);
        found |= 2u;
    }
    if (b.vTexRot.valid()) {
        setUniformBlock(b.vTexRot, programs, rot, sizeof rot);
        found |= 4u;
    }
    const Sys* s = Sys::getInstance();
    const ks::gfx::Camera* camera = s != nullptr ? s->camera : nullptr;
    // "vShd": the model in camera space when the record asks for it.
    if (b.vShd.valid() && (record[OffShadowByte] & 2u) != 0) {
        f32 v[4] = {0, 0, 0, 0};
        if (i32At(record, OffShadowMode) != 0 && camera != nullptr)
            transformPoint(camera->view, p->modelUnit.world + 12, v);
        setUniformBlock(b.vShd, programs, v, sizeof v);
        found |= 8u;
    }
    // "vFade": the emitter in camera space, the global fade and the two angle factors.
    if (b.vFade.valid() && (record[OffFadeWord] & 1u) != 0) {
        f32 v[8] = {0, 0, 0, 1, (180.0f - f32At(record, 8884)) / 90.0f, (180.0f - f32At(record, 8880)) / 90.0f, 0, 0};
        if (camera != nullptr) transformPoint(camera->view, emitter->transform.worldMatrix + 12, v);
        v[3] = (record[OffFadeWord] & 2u) != 0 && s != nullptr ? s->globalFadeFactor : 1.0f;
        setUniformBlock(b.vFade, programs, v, sizeof v);
        found |= 16u;
    }
    // "vMph": the vertex-animation layer's block (mode 1 the vertex-animation textures, other
    // modes the morph texture); the UV part from the layer's texture unit.
    if (b.vMph.valid() && p->modelUnit.layer.present != 0) {
        const VertexAnimationLayer& l = p->modelUnit.layer;
        f32 v[24] = {p->elapsed, p->elapsed / 60.0f};
        auto words = [&](u32 to, u32 from, u32 n) {
            for (u32 i = 0; i < n; ++i)
                v[to + i] = f32At(record, from + 4 * i);
        };
        if (i32At(record, OffVertexAnimationMode) == 1) {
            words(4, 10240, 4);
            words(8, 10268, 2);
            v[10] = l.values[4];
        } else {
            words(2, 10228, 2);
            words(4, 10180, 4);
            words(8, 10196, 2);
            words(10, 10204, 2);
            std::memcpy(v + 12, l.values, 16);
        }
        f32 uv[7];
        textureTransformOf(l.unit, uv);
        std::memcpy(v + 16, uv, sizeof uv);
        v[23] = 0.0f;
        setUniformBlock(b.vMph, programs, v, sizeof v);
        found |= 64u;
    }
    // "ext2": the particle's two colours.
    if (b.ext2.valid()) {
        f32 c[8];
        std::memcpy(c, p->color.output1, 16);
        std::memcpy(c + 4, p->color.output2, 16);
        setUniformBlock(b.ext2, programs, c, sizeof c);
        found |= 32u;
    }
    if (b.vFresnel.valid()) {
        const FresnelBlock fresnel = fresnelBlock(*emitter);
        setUniformBlock(b.vFresnel, programs, &fresnel, sizeof fresnel);
        found |= 128u;
        static std::atomic<bool> told{false};
        if (!told.exchange(true))
            nn::diag::LogVerbose(
                1, "efx: model renderer writes vFresnel: colour (%.2f, %.2f, %.2f, %.2f), exponent %.2f, scale %.2f",
                fresnel.color[0], fresnel.color[1], fresnel.color[2], fresnel.color[3], fresnel.exponent,
                fresnel.scale);
    }
    return found;
}

void ModelRenderer::drawModelMeshes(ks::gfx::DrawContext& ctx, u32 index, const ks::gfx::RenderState& state,
                                    ks::gfx::RenderStateCache& cache) {
    ks::gfx::Model& m = *models[index];
    if ((m.flags & ks::gfx::ModelHidden) != 0) return;
    ks::gfx::RenderDev& dev = *ctx.device;
    const bool lit = (m.renderFlags & 1u) != 0;
    // A record naming a shader group draws the model's materials with it. Given here, not at the
    // particle's set-up: that runs on the effect workers, where no group's programs can be built.
    const char* group = record != nullptr && record[OffShaderGroup] != 0 &&
                                std::memchr(record + OffShaderGroup, 0, ShaderGroupBytes) != nullptr
                            ? reinterpret_cast<const char*>(record + OffShaderGroup)
                            : nullptr;
    for (u32 i = 0; i < m.getDrawUnitCount(); ++i) {
        ks::gfx::mdl::DrawUnit* u = m.unitDrawable(i, ctx);
        if (u == nullptr) continue;
        if (group != nullptr) {
            SysLock lock;
            setMaterialShaderGroup(*u->material, 0, group);
            setMaterialShaderGroup(*u->material, 2, group);
        }
        // The lighting model's texture layers and the vertex-animation layer's textures, once the
        // materials have their programs (made here, see above).
        const Particle* p = particles[index];
        if (i == 0 && p != nullptr && emitter != nullptr) {
            u32 layers = 0, samplers = 0;
            {
                SysLock lock;
                layers = bindLightingLayers(m, record, p->textureSet, emitter->textureId, &samplers);
            }
            static std::atomic<bool> told{false};
            if (layers != 0 && !told.exchange(true))
                nn::diag::LogVerbose(1,
                                     "efx: model particle binds %u texture layer(s) of lighting model %s "
                                     "(%u sampler(s) found), mask 0x%x",
                                     layers, lightingModelTable[u32At(record, 1936)].name, samplers,
                                     u->material->textureBoundMask);
        }
        if (i == 0 && p != nullptr && p->modelUnit.layer.present != 0 && root != nullptr) {
            u32 bound = 0, samplers = 0;
            {
                SysLock lock;
                bound = bindAnimationTextures(m, record, *root, &samplers);
            }
            static std::atomic<bool> told{false};
            if (bound != 0 && !told.exchange(true))
                nn::diag::LogVerbose(1,
                                     "efx: model particle binds %s in the vertex stage of %u material(s) (%u "
                                     "sampler(s) found), mask 0x%x",
                                     i32At(record, OffVertexAnimationMode) == 1 ? "tVatP, tVatN, tVatR" : "tMph",
                                     static_cast<unsigned>(m.getMaterialCount()), samplers,
                                     u->material->textureBoundMask);
        }
        // The material's colours and texture over the effect's state; its effect blend mode
        // unless the record gives a blend byte of its own.
        const ks::gfx::mdl::Material& mat = *u->material;
        ks::gfx::RenderState rs = state;
        if (record != nullptr && record[OffBlendByte] == 0 && mat.blendMode < 5)
            rs.blendMode = BlendModes[mat.blendMode];
        for (u32 c = 0; c < 4; ++c)
            rs.modifierColor[c] = mat.colour[c] * static_cast<f32>((mat.packedColour >> (8 * c)) & 0xFF) / 255.0f;
        if (mat.textures[0].textureId >= 0) {
            rs.textures[0] = static_cast<u32>(mat.textures[0].textureId);
            rs.textureCount = 1;
        }
        ks::gfx::applyRenderState(cache, dev, nullptr, rs);
        m.setUnitTransform(i, dev);
        // Matrix 16, the previous world, for a model that keeps its previous-frame matrices.
        if ((m.flags & ks::gfx::ModelKeepsPrevious) != 0)
            dev.setMatrix(ks::gfx::MatrixPreviousWorld, m.getPreviousNodeWorldMatrix(u->nodeIndex));
        ctx.blockKey = 0xFFFF;
        if (lit) ks::gfx::setupUnitLights(m, *u, ctx);
        dev.setTexCoordOffset(u->material->textureOffset[0], u->material->textureOffset[1], 0);
        u->material->bindTextures(dev);
        if (!m.bindMaterialPrograms(*u->material, dev)) continue;
        blocksFound |= writeMaterialBlocks(dev, index);
        weightedSlots += bindWeightedTextures(*u->mesh, dev);
        if (ks::gfx::drawUnitGroups(m, i, ctx) != 0) ++unitsDrawn;
    }
    dev.setShaders(nullptr, nullptr, nullptr);
    ks::gfx::setMorphEnabled(dev, false);
    m.resetUnitDrawState(dev);
}

void ModelRenderer::execute(ks::gfx::DrawContext& ctx) {
    if (modelCount == 0 || ctx.device == nullptr) return;
    unitsDrawn = weightedSlots = blocksFound = 0;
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
            drawModelMeshes(ctx, i, rs, *cache);
    }
    // The first batch whose materials declare the effect's blocks.
    static std::atomic<bool> toldBlocks{false};
    if (blocksFound != 0 && !toldBlocks.exchange(true)) {
        static const char* const Names[8] = {"vExt",  "vTexOfsScl", "vTexRot", "vShd",
                                             "vFade", "ext2",       "vMph",    "vFresnel"};
        char list[112] = "";
        for (u32 k = 0; k < 8; ++k)
            if ((blocksFound & (1u << k)) != 0) {
                std::strcat(list, list[0] != 0 ? ", " : "");
                std::strcat(list, Names[k]);
            }
        nn::diag::LogVerbose(1, "efx: model renderer writes %s into the model materials' programs", list);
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
