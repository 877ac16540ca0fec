#include "ks/efx/ParticleModel.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <iterator>

#include "ks/efx/Base.h"
#include "ks/efx/ByteLoad.h"
#include "ks/efx/NodePool.h"
#include "ks/efx/ResourceManager.h"
#include "ks/efx/Root.h"
#include "ks/efx/RowMatrix.h"
#include "ks/efx/Support.h"
#include "ks/efx/Sys.h"
#include "ks/efx/TextureUnit.h"
#include "ks/gfx/Camera.h"
#include "ks/gfx/GeometryRenderer.h"
#include "ks/gfx/BuiltinTextureManager.h"
#include "ks/gfx/Gfx.h"
#include "ks/gfx/ShaderGroup.h"
#include "ks/gfx/model/MaterialShader.h"
#include "ks/gfx/model/Model.h"
#include "nn/diag/Log.h"

namespace ks::efx {

namespace {

constexpr u32 CustomShaderKind = 8;
constexpr u32 OffFlagWord = 10276, FlagVertexAnimation = 1u << 6, OffLayerValues = 10212, OffBlendType = 1636,
              OffVertexAnimationMode = 10164, OffLightingModel = 1936, OffSortPriority = 1656,
              OffDrawOrderIndex = 8332;

} // namespace

void setMaterialShaderGroup(ks::gfx::mdl::Material& material, u32 stage, const char* group) {
    if (group == nullptr || (stage != 0 && stage != 2)) return;
    ks::gfx::mdl::MaterialShader* holder = material.getShader();
    if (holder != nullptr && holder->hasVariant(stage) && holder->getGroupName(stage) != nullptr &&
        std::strcmp(holder->getGroupName(stage), group) == 0)
        return;
    if (holder == nullptr) {
        material.setCustomShader(CustomShaderKind, stage == 0 ? group : nullptr, stage == 2 ? group : nullptr);
        return;
    }
    ks::gfx::Gfx* gfx = ks::gfx::Gfx::getInstance();
    ks::gfx::ShaderDb* db = gfx != nullptr ? gfx->getShaderDb() : nullptr;
    holder->setVariant(stage, ks::gfx::findShaderGroup(db, CustomShaderKind, group,
                                                       stage == 0 ? ks::gfx::ShaderInstance::StageVertex
                                                                  : ks::gfx::ShaderInstance::StageFragment));
}

void setMaterialBlendMode(ks::gfx::mdl::Material& material, u8 mode) {
    if (material.blendMode == mode) return;
    material.blendMode = mode;
    material.blendModeIs3 = mode == 3 ? 1 : 0;
    material.blendModeIs2Or4 = mode == 2 || mode == 4 ? 1 : 0;
    material.stateDirty |= 0x80;
}

void setModelFlag(ks::gfx::Model& model, u32 bit, bool on) {
    if (bit >= 32) return;
    model.renderFlags = on ? model.renderFlags | (1u << bit) : model.renderFlags & ~(1u << bit);
}

u8 recordMaterialBlendMode(const u8* r) {
    if (r == nullptr) return 0;
    u8 mode = r[OffBlendType];
    if ((u32At(r, OffFlagWord) & (1u << 5)) != 0 && mode != 4) mode = 3;
    return mode;
}

i32 bindMaterialTexture(ks::gfx::mdl::Material& material, u32 stage, const char* samplerName, i32 textureId,
                        u32 maskBit, const SamplerState* samplerState) {
    ks::gfx::mdl::MaterialShader* holder = material.getShader();
    if (samplerName == nullptr || holder == nullptr || maskBit >= 32) return -1;
    if (textureId == -1)
        material.textureBoundMask &= ~(1u << maskBit);
    else
        material.textureBoundMask |= 1u << maskBit;
    if (textureId < 0) return -1;
    if (samplerState == nullptr) return holder->setTexture(stage, samplerName, textureId);
    u32 words[2];
    std::memcpy(words, samplerState->bytes, sizeof words);
    return holder->setTexture(stage, samplerName, textureId, words);
}

namespace {
template <class Apply> u32 forMaterialUnits(ks::gfx::Model& model, const ks::gfx::mdl::Material& material, Apply apply) {
    u32 changed = 0;
    for (u32 i = 0; i < model.getDrawUnitCount(); ++i)
        if (ks::gfx::mdl::DrawUnit* u = model.getDrawUnit(i); u != nullptr && u->material == &material) {
            apply(*u);
            ++changed;
        }
    return changed;
}
} // namespace

u32 setDrawItemPriority(ks::gfx::Model& model, const ks::gfx::mdl::Material& material, f32 priority) {
    if (priority == 0.0f) return 0;
    return forMaterialUnits(model, material, [&](ks::gfx::mdl::DrawUnit& u) { u.drawPriority = priority; });
}

u32 setDrawItemGroup(ks::gfx::Model& model, const ks::gfx::mdl::Material& material, const u8* r) {
    if (r == nullptr) return 0;
    static constexpr u8 Groups[5] = {0, 0, 1, 2, 2};
    const i32 index = i32At(r, OffDrawOrderIndex);
    const u8 group = index >= 0 && index < 5 ? Groups[index] : 0;
    return forMaterialUnits(model, material, [&](ks::gfx::mdl::DrawUnit& u) { u.drawGroup = group; });
}

u32 setDrawItemTexture(ks::gfx::Model& model, const ks::gfx::mdl::Material& material, i32 textureId) {
    return forMaterialUnits(model, material, [&](ks::gfx::mdl::DrawUnit& u) { u.drawTexture = textureId; });
}

i32 textureOfReference(const u8* r, u32 offset, const Root& root) {
    const ResourceReference ref{i32At(r, offset), i32At(r, offset + 4), u32At(r, offset + 8)};
    const u8* entry = root.effect != nullptr ? static_cast<const u8*>(findResourceEntry(
                                                   root.effect->resourceLists(), EffectRecord::ResourceListCount, ref))
                                             : nullptr;
    if (entry == nullptr) {
        ks::gfx::Gfx* gfx = ks::gfx::Gfx::getInstance();
        ks::gfx::BuiltinTextureManager* builtins = gfx != nullptr ? gfx->getBuiltinTextureManager() : nullptr;
        return builtins != nullptr ? builtins->getTextureId(1) : -1;
    }
    const char* name = reinterpret_cast<const char*>(load64(entry + 40));
    ResourceManager* resources = ResourceManager::getInstance();
    return name != nullptr && resources != nullptr ? resources->textureIdOf(name) : -1;
}

u32 bindTextureToMaterials(ks::gfx::Model& model, u32 stage, const char* samplerName, i32 textureId, u32 maskBit) {
    u32 found = 0;
    for (u32 i = 0; i < model.getMaterialCount(); ++i)
        if (ks::gfx::mdl::Material* m = model.getMaterial(i))
            if (bindMaterialTexture(*m, stage, samplerName, textureId, maskBit) >= 0) ++found;
    return found;
}

u32 bindLightingLayers(ks::gfx::Model& model, const u8* r, const TextureUnitSet& units, i32 emitterTexture,
                       u32* samplers) {
    if (r == nullptr) return 0;
    const u32 mode = u32At(r, OffLightingModel);
    if (mode >= std::size(lightingModelTable)) return 0;
    const LightingModel& lm = lightingModelTable[mode];
    ks::gfx::Gfx* gfx = ks::gfx::Gfx::getInstance();
    ks::gfx::BuiltinTextureManager* builtins = gfx != nullptr ? gfx->getBuiltinTextureManager() : nullptr;
    u32 bound = 0;
    for (u32 k = 0; k < lm.layerCount && k < std::size(lm.layers); ++k) {
        const u32 layer = lm.layers[k];
        if (layer >= TextureSlotCount || ((lm.layerMask >> layer) & 1u) == 0 || units.unitOf(layer) == nullptr)
            continue;
        i32 id = layer == 0 ? emitterTexture : -1;
        if (id < 0 && TextureSlotTable[layer].defaultTexture >= 0 && builtins != nullptr)
            id = builtins->getTextureId(static_cast<u32>(TextureSlotTable[layer].defaultTexture));
        const u32 found = bindTextureToMaterials(model, 2, TextureSlotTable[layer].sampler, id, layer);
        if (samplers != nullptr) *samplers += found;
        ++bound;
    }
    return bound;
}

u32 bindAnimationTextures(ks::gfx::Model& model, const u8* r, const Root& root, u32* samplers) {
    if (r == nullptr) return 0;
    struct Binding {
        u32 offset;
        const char* sampler;
    };
    static constexpr Binding Vat[3] = {{9228, "tVatP"}, {9540, "tVatN"}, {9852, "tVatR"}};
    static constexpr Binding Morph[1] = {{8916, "tMph"}};
    const bool vat = i32At(r, OffVertexAnimationMode) == 1;
    const Binding* list = vat ? Vat : Morph;
    u32 bound = 0;
    for (u32 k = 0; k < (vat ? 3u : 1u); ++k) {
        const i32 id = textureOfReference(r, list[k].offset, root);
        if (id == -1) continue;
        // Sampled as the reference's filter and wrap values say (after its list, entry and flags).
        u32 values[4];
        std::memcpy(values, r + list[k].offset + 12, sizeof values);
        const SamplerState state = samplerFromReference(values);
        for (u32 i = 0; i < model.getMaterialCount(); ++i)
            if (ks::gfx::mdl::Material* m = model.getMaterial(i))
                if (bindMaterialTexture(*m, 0, list[k].sampler, id, 0, &state) >= 0 && samplers != nullptr) ++*samplers;
        ++bound;
    }
    return bound;
}

ModelReference ParticleModelRecord::read(const u8* r) {
    ModelReference ref;
    if (r == nullptr) return ref;
    ref.list = i32At(r, List);
    ref.entry = i32At(r, Entry);
    ref.flags = r[Flags];
    ref.baseRate = f32At(r, BaseRate) > 0.0f ? f32At(r, BaseRate) : 1.0f;
    ref.animationCount = i32At(r, AnimationCount);
    ref.animationMask = u32At(r, AnimationMask);
    ref.startAnimation = i32At(r, StartAnimation);
    for (u32 i = 0; i < ModelReference::SlotCount; ++i) {
        const u32 at = Animations + AnimationStride * i;
        ref.animations[i] = {i32At(r, at), i32At(r, at + 4), u32At(r, at + 8)};
    }
    return ref;
}

ParticleModelUnit::ParticleModelUnit() {
    identity(world);
}

bool ParticleModelUnit::setup(const u8* r, const Root& root, u32 headerDrawFlags, i32 emitterTexture) {
    release();
    if (r == nullptr || (r[ParticleModelRecord::Flags] & ParticleModelRecord::Valid) == 0) return false;
    // Its animation plays; an effect's models take no occlusion queries.
    if (!unit.setup(ParticleModelRecord::read(r), root,
                    ks::gfx::ModelCreateAnimation | ks::gfx::ModelCreateNoOcclusion))
        return false;
    unit.setSpeedFromReference();
    // The materials belong to a model the database may share: under the effect lock.
    if (ks::gfx::Model* m = unit.model) {
        SysLock lock;
        const u8 mode = recordMaterialBlendMode(r);
        // Per material: its blend mode, and its draw units' priority, draw-order group and
        // texture from the record.
        for (u32 i = 0; i < m->getMaterialCount(); ++i)
            if (ks::gfx::mdl::Material* mat = m->getMaterial(i)) {
                setMaterialBlendMode(*mat, mode);
                setDrawItemPriority(*m, *mat, f32At(r, OffSortPriority));
                setDrawItemGroup(*m, *mat, r);
                setDrawItemTexture(*m, *mat, emitterTexture);
            }
        // Lit for the lighting models above "standard"; the second lighting flag and the depth
        // test and write as the record and its node header give them.
        setModelFlag(*m, 0, u32At(r, OffLightingModel) > 1);
        setModelFlag(*m, 1, (u32At(r, OffFlagWord) & (1u << 4)) != 0);
        setModelFlag(*m, 2, (headerDrawFlags & (1u << 24)) != 0);
        setModelFlag(*m, 3, (headerDrawFlags & (1u << 25)) != 0);
        static std::atomic<bool> told{false};
        if (!told.exchange(true))
            nn::diag::LogVerbose(1, "efx: model particle set-up: %u material(s) take blend mode %u; model flags 0x%x",
                                 static_cast<unsigned>(m->getMaterialCount()), static_cast<unsigned>(mode),
                                 m->renderFlags & 0xFu);
    }
    return true;
}

void VertexAnimationLayer::setUp(const u8* r, u32& seed) {
    release();
    if (r == nullptr || (u32At(r, OffFlagWord) & FlagVertexAnimation) == 0) return;
    present = 1;
    for (u32 i = 0; i < 4; ++i)
        values[i] = f32At(r, OffLayerValues + 4 * i);
    values[4] = 0.0f;
    const i32 mode = i32At(r, OffVertexAnimationMode);
    if (mode != 0 && mode != 1) return;
    unit = takeTextureUnit();
    if (unit == nullptr) return;
    static constexpr u8 NoFlips[2] = {0, 0};
    unit->init(reinterpret_cast<const TextureSlotRecord*>(r + SlotRecordOffset), NoFlips, seed);
}

void VertexAnimationLayer::reread(const u8* r, u32& seed) {
    if (r == nullptr) return;
    if (present == 0) {
        setUp(r, seed);
        return;
    }
    for (u32 i = 0; i < 4; ++i)
        values[i] = f32At(r, OffLayerValues + 4 * i);
    if (unit != nullptr) unit->reread();
}

void VertexAnimationLayer::release() {
    if (unit != nullptr) {
        unit->reset();
        returnTextureUnit(unit);
    }
    *this = VertexAnimationLayer{};
}

void textureTransformOf(const TextureUnit* u, f32 out[7]) {
    static constexpr f32 Neutral[7] = {0, 0, 1, 1, 0, 0.5f, 0.5f};
    std::memcpy(out, Neutral, sizeof Neutral);
    if (u == nullptr || u->record == nullptr) return;
    const u32 f = u->flags;
    if ((f & TextureSlotRecord::FlagScroll) != 0) out[0] = u->offset[0], out[1] = u->offset[1];
    if ((f & TextureSlotRecord::FlagScale) != 0) out[2] = u->scale[0], out[3] = u->scale[1];
    if ((f & TextureSlotRecord::FlagRotate) != 0) out[4] = u->rotation * 0.017453294f;
    if ((f & (TextureSlotRecord::FlagScale | TextureSlotRecord::FlagRotate)) != 0)
        out[5] = u->record->pivotU, out[6] = u->record->pivotV;
}

void ParticleModelUnit::computeMatrix(const Particle& p, f32 out[16]) {
    identity(out);
    const u8* r = p.emitter != nullptr ? p.emitter->bytes() : nullptr;
    const i32 mode = r != nullptr ? i32At(r, ParticleModelRecord::Orientation) : 0;
    if (mode == 0) {
        p.computeWorldMatrix(out, Particle::MatrixRotation | Particle::MatrixScale | Particle::MatrixOrientation);
        return;
    }
    p.computeWorldMatrix(out, Particle::MatrixOrientation);
    f32 c[3] = {0.0f, 0.0f, -1.0f};
    const Sys* sys = Sys::getInstance();
    if (const ks::gfx::Camera* camera = sys != nullptr ? sys->camera : nullptr)
        for (int i = 0; i < 3; ++i)
            c[i] = camera->target[i] - camera->eye[i];
    if (mode == 7) {
        // The way it moved this frame; its travel direction while it stands.
        const bool moved = p.move[0] != 0.0f || p.move[1] != 0.0f || p.move[2] != 0.0f;
        alignToDirection(c, out, moved ? p.move : p.travel);
    } else if (const ks::gfx::Camera* camera = sys != nullptr ? sys->camera : nullptr) {
        // The graphics core's camera billboard of that type.
        f32 placed[16];
        ks::gfx::computeBillboardMatrix(placed, *camera, static_cast<u32>(mode), out);
        std::memcpy(out, placed, sizeof placed);
    }
    f32 rot[16];
    identity(rot);
    p.computeWorldMatrix(rot, Particle::MatrixRotation);
    rot[12] = rot[13] = rot[14] = 0.0f;
    multiply(out, rot, out);
    f32 s[3] = {p.finalScale[0], p.finalScale[1], p.finalScale[2]};
    if (i32At(r, 1620) == 1 && p.emitter != nullptr) {
        const f32* w = p.emitter->transform.worldMatrix;
        for (int i = 0; i < 3; ++i)
            s[i] *= std::sqrt(w[4 * i] * w[4 * i] + w[4 * i + 1] * w[4 * i + 1] + w[4 * i + 2] * w[4 * i + 2]);
    }
    if (s[0] == 1.0f && s[1] == 1.0f && s[2] == 1.0f) return;
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            out[4 * row + col] *= s[row];
}

void alignToDirection(const f32 c[3], f32 m[16], const f32 d[3]) {
    const auto unit = [](f32 v[3]) {
        const f32 l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        if (l > 0.0f)
            for (int i = 0; i < 3; ++i)
                v[i] /= l;
    };
    f32 cn[3] = {c[0], c[1], c[2]}, u[3] = {d[0], d[1], d[2]};
    unit(cn);
    unit(u);
    f32 x[3] = {cn[1] * u[2] - cn[2] * u[1], cn[2] * u[0] - cn[0] * u[2], cn[0] * u[1] - cn[1] * u[0]};
    unit(x);
    const f32 y[3] = {u[1] * x[2] - u[2] * x[1], u[2] * x[0] - u[0] * x[2], u[0] * x[1] - u[1] * x[0]};
    for (int i = 0; i < 3; ++i) {
        m[i] = x[i];
        m[4 + i] = y[i];
        m[8 + i] = u[i];
    }
    m[3] = m[7] = m[11] = 0.0f;
    m[15] = 1.0f;
}

void packColor(const f32 rgba[4], u8 out[4]) {
    for (int i = 0; i < 4; ++i) {
        const f32 c = rgba[i] < 0.0f ? 0.0f : rgba[i] > 1.0f ? 1.0f : rgba[i];
        out[i] = static_cast<u8>(std::floor(c * 255.0f));
    }
}

const LightingModel lightingModelTable[6] = {
    {"builtin", 0x3, 2, {0, 1}, 0},
    {"standard", 0x63FF, 12, {0, 1, 2, 3, 4, 5, 6, 7, 8, 13, 9, 14}, 0},
    {"pbr", 0x3FBF, 13, {0, 1, 2, 3, 4, 5, 7, 10, 8, 11, 12, 13, 9}, 1},
    {"halflambert", 0x3FBF, 13, {0, 1, 2, 3, 4, 5, 7, 10, 8, 11, 12, 13, 9}, 1},
    {"halflambertlimited", 0x3FBF, 13, {0, 1, 2, 3, 4, 5, 7, 10, 8, 11, 12, 13, 9}, 1},
    {"subsurface", 0x3FBF, 13, {0, 1, 2, 3, 4, 5, 7, 10, 8, 11, 12, 13, 9}, 1},
};

void ParticleModelUnit::advance(const Particle& p, f32 stepFrames) {
    if (unit.model == nullptr) return;
    computeMatrix(p, world);
    unit.update(stepFrames);
}

void ParticleModelUnit::setVisible(bool visible) {
    ks::gfx::Model* model = unit.model;
    if (model == nullptr) return;
    if (visible)
        model->flags &= ~ks::gfx::ModelHidden;
    else
        model->flags |= ks::gfx::ModelHidden;
}

void ParticleModelUnit::updateTarget(const Particle& p, f32 emitterStep) {
    if (target == nullptr || modelTargetProvider() == nullptr) return;
    f32 m[16];
    computeMatrix(p, m);
    target->setMatrix(m);
    // The colour bytes through the byte-to-float table, times the particle's colour scales.
    const u32 word = p.drawingColorWord();
    f32 rgba[4];
    for (u32 c = 0; c < 4; ++c)
        rgba[c] =
            static_cast<f32>((word >> (8 * c)) & 0xFFu) / 255.0f * (c < 3 ? p.color.scale[c] : p.color.alphaScale);
    target->setColor(rgba, 0);
    target->advance(emitterStep * unit.speed, unit.speed);
}

ModelTargetProvider* modelTargetProvider() {
    const Sys* s = Sys::getInstance();
    return s != nullptr ? s->targetProvider : nullptr;
}

u32 setMaterialTextureSlot(ks::gfx::Model& model, u32 index, i32 value) {
    if (index >= 2) return 0;
    u32 changed = 0;
    for (u32 i = 0; i < model.getMaterialCount(); ++i)
        if (ks::gfx::mdl::Material* mat = model.getMaterial(i)) {
            mat->textures[index].textureId = value;
            ++changed;
        }
    return changed;
}

void ParticleModelUnit::release() {
    layer.release();
    if (target != nullptr) {
        if (ModelTargetProvider* provider = modelTargetProvider()) provider->releaseTarget(target);
        target = nullptr;
    }
    unit.release();
    identity(world);
}

} // namespace ks::efx
