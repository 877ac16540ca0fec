#include "ks/efx/ShaderBinding.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <string>

#include "ks/efx/Base.h"
#include "ks/efx/BuiltinTables.h"
#include "ks/efx/EmissionShape.h"
#include "ks/efx/MeshSource.h"
#include "ks/efx/ResourceManager.h"
#include "ks/efx/ByteLoad.h"
#include "ks/efx/Root.h"
#include "ks/efx/TextureUnit.h"
#include "ks/gfx/BuiltinTextureManager.h"
#include "ks/gfx/Gfx.h"
#include "ks/gfx/GpuBuffer.h"
#include "ks/gfx/RenderState.h"
#include "ks/gfx/Shader.h"
#include "nn/diag/Log.h"
#include "ks/gfx/RenderTexture.h"
#include "ks/gfx/TextureCore.h"

namespace ks::efx {

namespace {

constexpr u32 OffRenderFlags = 10276, OffFadeWord = 8868, OffLightingMode = 2248, OffVolumeShadow = 2280,
              OffTextureSet = 10652, OffGpuParticles = 1632, OffFieldFlags = 7832, OffShape = 808, OffDirection = 792,
              OffSpread = 768, OffParticleLife = 1596, OffParticleBlock = 7912, OffCount = 656, OffColor = 1724,
              OffCoordinateMode = 1620, OffMeshParameter = 1016, OffVectorField = 10328;

// The field blocks of the update program's vertex stage by field id (spin, homing, quake, random,
// circulation).
constexpr u32 FieldBlockIds[5] = {3, 5, 6, 7, 8};
constexpr const char* FieldBlockNames[5] = {"gsSpn", "gsHmg", "gsQwk", "gsRnd", "gsCir"};

// Uniform blocks come first (their slot), then texture and storage symbols after 16.
constexpr i32 SymbolBase = 16;
static_assert(ks::gfx::Shader::MaxUniformBlocks <= static_cast<u32>(SymbolBase),
              "uniform block slots stay below the symbol numbers");

i32 lookUp(ks::gfx::Shader* s, const char* name) {
    if (s == nullptr) return -1;
    for (u32 slot = 0; slot < ks::gfx::Shader::MaxUniformBlocks; ++slot)
        if (const ks::gfx::UniformBlock* b = s->getUniformBlock(slot))
            if (b->name != nullptr && std::strcmp(b->name, name) == 0) return static_cast<i32>(slot);
    for (u32 i = 0; i < s->getSymbolCount(); ++i) {
        const ks::gfx::ShaderSymbol& y = s->getSymbol(i);
        if (y.kind != ks::gfx::ShaderSymbol::Uniform && y.name != nullptr && std::strcmp(y.name, name) == 0)
            return SymbolBase + static_cast<i32>(i);
    }
    return -1;
}

ks::gfx::Shader* stageOf(const SymbolLocation& at, const StagePrograms& p) {
    return at.valid() && at.stage < 3 ? p.stage[at.stage] : nullptr;
}

ks::gfx::ShaderSymbol* symbolOf(const SymbolLocation& at, const StagePrograms& p, u8 kind) {
    ks::gfx::Shader* s = stageOf(at, p);
    if (s == nullptr || at.index < SymbolBase) return nullptr;
    const u32 i = static_cast<u32>(at.index - SymbolBase);
    if (i >= s->getSymbolCount()) return nullptr;
    ks::gfx::ShaderSymbol* y = s->findSymbol(s->getSymbol(i).name);
    return y != nullptr && y->kind == kind ? y : nullptr;
}

const TextureSetRow kTextureSets[] = {
    {1, {0}},
    {2, {0, 1}},
    {6, {0, 1, 2, 3, 4, 5}},
    {3, {0, 6, 7}},
};

} // namespace

const TextureSetRow& textureSetRow(u32 set) {
    return kTextureSets[set < std::size(kTextureSets) ? set : 0];
}

void findSymbol(SymbolLocation& out, const StagePrograms& programs, const char* name, u8 stage) {
    out = SymbolLocation{};
    if (stage > 2) return;
    out.index = lookUp(programs.stage[stage], name);
    if (out.valid()) {
        out.stage = stage;
        return;
    }
    if (stage == 2) return;
    const u8 other = stage == 1 ? 0 : 1;
    out.index = lookUp(programs.stage[other], name);
    if (out.valid()) out.stage = other;
}

void setUniformBlock(const SymbolLocation& at, const StagePrograms& programs, const void* data, u32 size) {
    ks::gfx::Shader* s = stageOf(at, programs);
    if (s == nullptr || at.index >= SymbolBase || data == nullptr) return;
    ks::gfx::UniformBlock* b = s->getUniformBlock(static_cast<u32>(at.index));
    if (b == nullptr || b->data == nullptr) return;
    const u32 capacity = (b->fullSize + 15) / 16 * 16;
    std::memcpy(b->data, data, size < capacity ? size : capacity);
    b->dirty = 1;
}

void setStorageBuffer(const SymbolLocation& at, const StagePrograms& programs, u64 address, u64 size) {
    if (ks::gfx::ShaderSymbol* y = symbolOf(at, programs, ks::gfx::ShaderSymbol::StorageBuffer)) {
        y->storageAddress = address;
        y->storageSize = size;
    }
}

void setTexture(const SymbolLocation& at, const StagePrograms& programs, const ks::gfx::TextureCoreBase* texture,
                const SamplerState* sampler) {
    ks::gfx::ShaderSymbol* y = symbolOf(at, programs, ks::gfx::ShaderSymbol::Texture);
    if (y == nullptr) return;
    y->texture = texture;
    y->samplerOverride = 0;
    if (sampler != nullptr) {
        std::memcpy(&y->samplerWords[0], sampler->bytes, 4);
        std::memcpy(&y->samplerWords[1], sampler->bytes + 4, 4);
    }
}

void ShaderBindingContext::bindSymbols(const Emitter& emitter, const StagePrograms& p) {
    const u8* r = emitter.bytes();
    if (r == nullptr) return;
    const u32 renderFlags = u32At(r, OffRenderFlags);
    const u32 fadeWord = r[OffFadeWord];
    const i32 type = emitter.rendererType();
    const bool fade = (renderFlags & (1u << 5)) != 0;
    findSymbol(vExt, p, "vExt", 0);
    vShd = (renderFlags & (1u << 3)) != 0 ? (findSymbol(vShd, p, "vShd", 0), vShd) : SymbolLocation{};
    vFade = fade && (fadeWord & 1u) != 0 ? (findSymbol(vFade, p, "vFade", 0), vFade) : SymbolLocation{};
    if (type == 7) findSymbol(vDecalParam, p, "vDecalParam", 0);
    if (type == 5) {
        findSymbol(vTexOfsScl, p, "vTexOfsScl", 0);
        findSymbol(vTexRot, p, "vTexRot", 0);
        if ((renderFlags & (1u << 6)) != 0) findSymbol(vMph, p, "vMph", 0);
    }
    findSymbol(gsSetupExt, p, "gsSetupExt", 1);
    gsFobExt =
        fade && (fadeWord & (1u << 6)) != 0 ? (findSymbol(gsFobExt, p, "gsFobExt", 1), gsFobExt) : SymbolLocation{};
    if (i32At(r, OffLightingMode) > 1) {
        findSymbol(gsVolLit, p, "gsVolLit", 1);
        // Volume shadows are on when the record gives the shadow a strength.
        gsVolSdw =
            f32At(r, OffVolumeShadow) > 0.0f ? (findSymbol(gsVolSdw, p, "gsVolSdw", 1), gsVolSdw) : SymbolLocation{};
        findSymbol(vLit, p, "vLit", 2);
        findSymbol(fsVolLit, p, "fsVolLit", 2);
    }
    if (type == 6) findSymbol(gsTrail, p, "gsTrail", 1);
    if (i32At(r, OffGpuParticles) == 1) {
        findSymbol(sbParticles, p, "sbParticles", 0);
        findSymbol(gsExt2Draw, p, "gsExt2", 0);
        findSymbol(gsSpace, p, "gsSpace", 0);
        findSymbol(gsAnimExtDraw, p, "gsAnimExt", 0);
        findSymbol(gsTexAnm, p, "gsTexAnm", 0);
        findSymbol(gsExtDraw, p, "gsExt", 0);
    }
    if (p.stage[2] != nullptr) {
        findSymbol(ext, p, "ext", 2);
        findSymbol(ext2, p, "ext2", 2);
        if (type == 7) {
            findSymbol(fragmentDecalParam, p, "vDecalParam", 2);
            findSymbol(mTexProj, p, "mTexProj", 2);
            findSymbol(fragmentTexOfsScl, p, "vTexOfsScl", 2);
            findSymbol(fragmentTexRot, p, "vTexRot", 2);
        }
        if (fade && (fadeWord & 0xCu) != 0) findSymbol(fragmentFade, p, "vFade", 2);
        const TextureUnitSet& set = emitter.textureSet;
        if (set.unitOf(7) != nullptr) findSymbol(vFresnel, p, "vFresnel", 2);
        if (set.unitOf(3) != nullptr) findSymbol(vCut, p, "vCut", 2);
        if (set.unitOf(9) != nullptr) findSymbol(vEnv, p, "vEnv", 2);
    }
}

FresnelBlock fresnelBlock(const Emitter& emitter) {
    constexpr u32 FresnelSlot = 7, ColorOn = 0x400, TintedByEmitter = 0x800;
    const TextureSlotShaderRow& row = TextureSlotShaderRows[FresnelSlot];
    FresnelBlock b{{1, 1, 1, 1}, row.parameters[0], std::fmax(row.parameters[1], 0.00001f), 0, 0};
    const TextureUnit* u = emitter.textureSet.unitOf(FresnelSlot);
    const u32 flags = u != nullptr && u->record != nullptr ? u->record->flags : 0;
    if ((flags & ColorOn) == 0) return b;
    std::memcpy(b.color, row.color, sizeof b.color);
    const u8* r = emitter.bytes();
    if ((flags & TintedByEmitter) != 0 && r != nullptr)
        for (u32 k = 0; k < 3; ++k)
            b.color[k] *= f32At(r, ColorRecord::Block + 4 * k);
    return b;
}

void ShaderBindingContext::bindUpdateSymbols(const Emitter& emitter, const StagePrograms& p) {
    const u8* r = emitter.bytes();
    if (r == nullptr || i32At(r, OffGpuParticles) != 1) return;
    findSymbol(gsExt, p, "gsExt", 0);
    findSymbol(gsExt2, p, "gsExt2", 0);
    findSymbol(gsAnimExt, p, "gsAnimExt", 0);
    findSymbol(gsAnim, p, "gsAnim", 0);
    findSymbol(gsMngExt, p, "gsMngExt", 1);
    findSymbol(gsMngExt2, p, "gsMngExt2", 1);
    gsPcl = gsPclIdx = gsPclInf = SymbolLocation{};
    if (u32At(r, OffShape) == ShapeSphereDiv || u32At(r, OffShape) == ShapeMesh) {
        findSymbol(gsPcl, p, "gsPcl", 0);
        findSymbol(gsPclIdx, p, "gsPclIdx", 0);
        findSymbol(gsPclInf, p, "gsPclInf", 0);
    }
    // The field modules the record lists (id 1 gravity, 2 wind).
    auto listed = [r](u32 id) {
        if ((r[OffFieldFlags] & 1u) == 0) return false;
        const u32 n = u32At(r, OffFieldFlags + 4);
        for (u32 i = 0; i < n && i < 9; ++i)
            if (u32At(r, OffFieldFlags + 8 + 4 * i) == id) return true;
        return false;
    };
    // The programs are shared by every GPU emitter: a field this record does not list is still
    // found, so that its block can be sent switched off (else it would keep another emitter's).
    fieldsListed = 0;
    findSymbol(gsGrv, p, "gsGrv", 0);
    findSymbol(gsWnd, p, "gsWnd", 0);
    findSymbol(gsVf, p, "gsVf", 0);
    findSymbol(tVf, p, "tVf", 1);
    for (u32 id : {1u, 2u})
        if (listed(id)) fieldsListed |= 1u << id;
    SymbolLocation* blocks[5] = {&gsSpn, &gsHmg, &gsQwk, &gsRnd, &gsCir};
    for (u32 i = 0; i < 5; ++i) {
        findSymbol(*blocks[i], p, FieldBlockNames[i], 0);
        if (listed(FieldBlockIds[i])) fieldsListed |= 1u << FieldBlockIds[i];
    }
}

void ShaderBindingContext::fillSphereSetBlocks(const u8* r, const StagePrograms& p) {
    // The sphere set of the shape's divisions, as the CPU path picks it; its points have no
    // index data, so "gsPclIdx" stays clear.
    const SphereSet* set = sphereSetForShape(r);
    const ks::gfx::Ssbo* points = set != nullptr ? set->buffer : nullptr;
    setStorageBuffer(gsPcl, p, points != nullptr ? points->address : 0, points != nullptr ? points->size : 0);
    setStorageBuffer(gsPclIdx, p, 0, 0);
    u32 info[12] = {points != nullptr ? set->count : 0, set != nullptr ? set->elementSize : 0};
    std::memcpy(&info[7], r + OffMeshParameter, 4);
    setUniformBlock(gsPclInf, p, info, sizeof info);
    static std::atomic<bool> told{false};
    if (points != nullptr && !told.exchange(true))
        nn::diag::LogVerbose(0, "efx: GPU particles start on the %u points of a built-in sphere set (gsPcl, gsPclInf)",
                             set->count);
}

void gpuBaseValues(const Emitter& emitter, f32 (&b)[32]) {
    std::fill(std::begin(b), std::end(b), 0.0f);
    const u8* r = emitter.bytes();
    if (r == nullptr) return;
    auto range = [r](u32 off) { return reinterpret_cast<const f32*>(r + off); };
    const u32 shape = u32At(r, OffShape);
    b[0] = shape == 11 ? 1.0f : 0.0f;
    b[1] = static_cast<f32>(shape);
    b[2] = f32At(r, OffShape + 8);
    b[3] = f32At(r, 848) * 0.01f;
    for (int i = 0; i < 3; ++i)
        b[4 + i] = f32At(r, OffShape + 12 + 4 * i) * emitter.shapeScale[i];
    b[7] = emitter.sizeVariation;
    f32 d[3] = {f32At(r, OffDirection), f32At(r, OffDirection + 4), f32At(r, OffDirection + 8)};
    const f32 l = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    for (int i = 0; i < 3; ++i)
        b[8 + i] = l > 0.0f && std::isfinite(l) ? d[i] / l : 0.0f;
    b[11] = range(OffSpread)[0] * 0.017453294f;
    b[12] = range(OffParticleLife)[0];
    b[13] = range(OffParticleLife)[1];
    b[14] = range(OffParticleBlock + 344)[0] * emitter.speedScale;
    b[15] = range(OffParticleBlock + 344)[1] * emitter.speedScale;
    b[16] = range(OffParticleBlock + 292)[0] * emitter.sizeScale;
    b[17] = range(OffParticleBlock + 292)[1];
    const f32 S = emitter.root != nullptr && emitter.root->timeFactor > 0.0f ? emitter.root->timeFactor : 1.0f;
    b[18] = range(OffCount)[0] / S;
    for (int i = 0; i < 3; ++i)
        b[20 + i] = f32At(r, OffColor + 4 * i);
    b[23] = range(OffColor + 24)[0];
    // The shape's plane and angles: axis, angle start and end (degrees), divisions, angle offset,
    // jitter and the line's origin.
    b[24] = static_cast<f32>(i32At(r, OffShape + ShapeRecordLayout::Axis));
    b[25] = f32At(r, OffShape + ShapeRecordLayout::AngleStart);
    b[26] = f32At(r, OffShape + ShapeRecordLayout::AngleEnd);
    b[27] = static_cast<f32>(i32At(r, OffShape + ShapeRecordLayout::Divisions));
    b[28] = f32At(r, OffShape + ShapeRecordLayout::AngleOffset);
    b[29] = f32At(r, OffShape + ShapeRecordLayout::Jitter);
    b[30] = f32At(r, OffShape + ShapeRecordLayout::LineOrigin);
}

void ShaderBindingContext::fillUpdateBlocks(const Emitter& emitter, const StagePrograms& p, f32 step, u32 frame) {
    const u8* r = emitter.bytes();
    if (r == nullptr) return;
    auto range = [r](u32 off) { return reinterpret_cast<const f32*>(r + off); };
    // "gsExt": the emitter's base values (our update program's order): shape, its size, the
    // emission direction (zeros when it has no length), life, speed, size, count and colour.
    f32 b[32];
    gpuBaseValues(emitter, b);
    const u32 shape = u32At(r, OffShape);
    setUniformBlock(gsExt, p, b, sizeof b);
    // Once a run for each shape the update program emits from.
    static std::atomic<u32> toldShapes{0};
    if (gsExt.valid() && shape < ShapeTypeCount && (toldShapes.fetch_or(1u << shape) & (1u << shape)) == 0)
        nn::diag::LogVerbose(0, "efx: GPU particles emitted from shape %s by the update program",
                             ShapeTable[shape].name);
    if (shape == static_cast<u32>(ShapeMesh) && (gsPcl.valid() || gsPclInf.valid())) {
        emitter.meshSource.bind(*this, p);
        static std::atomic<bool> told{false};
        if (emitter.meshSource.vertexBuffer != nullptr && !told.exchange(true))
            nn::diag::LogVerbose(0,
                                 "efx: GPU particles start on the mesh of their shape model: %u vertices and %u "
                                 "indices in storage buffers (gsPcl, gsPclIdx %s, gsPclInf)",
                                 emitter.meshSource.info.vertexCount, emitter.meshSource.info.indexCount,
                                 emitter.meshSource.indexBuffer != nullptr ? "bound" : "cleared");
    } else if (gsPcl.valid()) {
        fillSphereSetBlocks(r, p);
    }
    // "gsMngExt": spread and direction.
    const f32 m[8] = {b[11], 0, 0, 0, b[8], b[9], b[10], 0};
    setUniformBlock(gsMngExt, p, m, sizeof m);
    const f32 off[8] = {};
    // "gsGrv": 1, the five gravity words, the gravity flag, 1.0 for orientation mode 1.
    if (gsGrv.valid() && (fieldsListed & 2u) == 0) {
        setUniformBlock(gsGrv, p, off, sizeof off);
    } else if (gsGrv.valid()) {
        const f32 g[8] = {1.0f,
                          static_cast<f32>(u32At(r, 7460)),
                          f32At(r, 7464),
                          f32At(r, 7468),
                          f32At(r, 7472),
                          f32At(r, 7476),
                          (r[7461] & 1u) != 0 ? 1.0f : 0.0f,
                          i32At(r, 1648) == 1 ? 1.0f : 0.0f};
        setUniformBlock(gsGrv, p, g, sizeof g);
    }
    // "gsWnd": 1, the strength + 0.0001, the wind words, 0.
    if (gsWnd.valid() && (fieldsListed & 4u) == 0) {
        setUniformBlock(gsWnd, p, off, sizeof off);
    } else if (gsWnd.valid()) {
        const f32 w[8] = {1.0f, f32At(r, 7516) + 0.0001f, f32At(r, 7504), f32At(r, 7508), f32At(r, 7512), 0, 0, 0};
        setUniformBlock(gsWnd, p, w, sizeof w);
    }
    // The other fields, moved in the update's vertex stage: 1, then the field's words as the CPU
    // modules read them, and last the pass's (step in frames, in seconds, frame counter).
    const bool local = i32At(r, OffCoordinateMode) == 0;
    const f32* at = emitter.transform.worldMatrix + 12;
    const f32 centre[3] = {local ? at[0] : 0.0f, local ? at[1] : 0.0f, local ? at[2] : 0.0f};
    const f32 clock[4] = {step, step / 60.0f, static_cast<f32>(frame), 0.0f};
    auto send = [&](const SymbolLocation& where, f32* v, u32 floats) {
        std::memcpy(v + floats - 4, clock, sizeof clock);
        setUniformBlock(where, p, v, floats * 4);
    };
    // A field the record does not list: its block switched off.
    auto on = [&](const SymbolLocation& where, u32 id) {
        if (!where.valid()) return false;
        if ((fieldsListed & (1u << id)) != 0) return true;
        f32 off[16] = {};
        send(where, off, 16);
        return false;
    };
    if (on(gsSpn, 3)) {
        i16 axis;
        std::memcpy(&axis, r + 7540, 2);
        f32 v[16] = {1.0f,
                     static_cast<f32>(axis),
                     f32At(r, 7544),
                     range(7564)[0],
                     f32At(r, 7548),
                     f32At(r, 7552),
                     f32At(r, 7556) / 60.0f,
                     f32At(r, 7560),
                     centre[0],
                     centre[1],
                     centre[2],
                     0};
        send(gsSpn, v, 16);
    }
    if (on(gsHmg, 5)) {
        f32 target[3] = {centre[0], centre[1], centre[2]};
        if (u32At(r, 7632) != 0) {
            const Root* root = emitter.root;
            const bool given = root != nullptr && (root->externalFlags & 1u) != 0;
            for (int i = 0; i < 3; ++i)
                target[i] = given ? root->homingTarget[i] : 0.0f;
        }
        f32 v[16] = {1.0f,
                     f32At(r, 7640),
                     f32At(r, 7648),
                     f32At(r, 7652) * 0.017453292f,
                     target[0] + f32At(r, 7656),
                     target[1] + f32At(r, 7660),
                     target[2] + f32At(r, 7664),
                     f32At(r, 7668),
                     f32At(r, 7672),
                     static_cast<f32>(i32At(r, 7636))};
        send(gsHmg, v, 16);
    }
    // Quake and random: the interval, the strength a frame, the smooth switch, the amplitude.
    auto jolt = [&](const SymbolLocation& where, u32 id, u32 off, u32 strength, f32 smooth) {
        if (!on(where, id)) return;
        f32 v[12] = {1.0f,          f32At(r, off + 12), range(strength)[0] / 60.0f, smooth,
                     f32At(r, off), f32At(r, off + 4),  f32At(r, off + 8)};
        send(where, v, 12);
    };
    jolt(gsQwk, 6, 7680, 7696, (r[7677] & 1u) != 0 ? 1.0f : 0.0f);
    jolt(gsRnd, 7, 7724, 7740, 0.0f);
    if (on(gsCir, 8)) {
        // The wrap switches of x, y, z and the area box about the emitter.
        const u32 wrap = u32At(r, 7768);
        const f32* box = emitter.areaBox;
        f32 v[16] = {1.0f,
                     (wrap & 0x100u) != 0 ? 1.0f : 0.0f,
                     (wrap & 0x200u) != 0 ? 1.0f : 0.0f,
                     (wrap & 0x400u) != 0 ? 1.0f : 0.0f,
                     box[0] + at[0],
                     box[1] + at[1],
                     box[2] + at[2],
                     0,
                     box[3] + at[0],
                     box[4] + at[1],
                     box[5] + at[2]};
        send(gsCir, v, 16);
    }
    // Once a run: the fields a record moves on the GPU.
    static std::atomic<bool> told{false};
    std::string moved;
    const SymbolLocation* blocks[5] = {&gsSpn, &gsHmg, &gsQwk, &gsRnd, &gsCir};
    for (u32 i = 0; i < 5; ++i)
        if (blocks[i]->valid() && (fieldsListed & (1u << FieldBlockIds[i])) != 0)
            moved += std::string(moved.empty() ? "" : " ") + FieldBlockNames[i];
    fillVectorField(emitter, p);
    // Gravity and wind are moved by the update's geometry stage; named once an emitter lists them.
    static std::atomic<bool> toldWind{false};
    if (gsWnd.valid() && (fieldsListed & 4u) != 0 && !toldWind.exchange(true))
        nn::diag::LogVerbose(0,
                             "efx: GPU particle wind sent to the update program (gsWnd): strength %.2f along "
                             "(%.2f, %.2f, %.2f)",
                             f32At(r, 7516), f32At(r, 7504), f32At(r, 7508), f32At(r, 7512));
    if (!moved.empty() && !told.exchange(true))
        nn::diag::LogVerbose(0, "efx: GPU particle fields sent to the update program: %s", moved.c_str());
}

void ShaderBindingContext::fillVectorField(const Emitter& emitter, const StagePrograms& p) {
    const u8* r = emitter.bytes();
    if (r == nullptr || !gsVf.valid()) return;
    // "gsVf": enabled, the field's bounds (three pairs), its strength and mode, five value pairs
    // and a final value; all zeros (off) for an emitter without a field, as the programs are shared.
    const ResourceReference ref{i32At(r, OffVectorField), i32At(r, OffVectorField + 4), u32At(r, OffVectorField + 8)};
    f32 v[20] = {};
    const bool on = ref.entry >= 0 && (ref.flags & 1u) != 0;
    const Root* root = emitter.root;
    const ResourceList* lists = root != nullptr && root->effect != nullptr ? root->effect->resourceLists() : nullptr;
    if (on) {
        v[0] = 1.0f;
        const Bounds3 b = vectorFieldBounds(emitter.vectorField);
        std::memcpy(v + 1, b.pairs, sizeof b.pairs);
        v[7] = f32At(r, OffVectorField + 28);
        v[8] = static_cast<f32>(i32At(r, OffVectorField + 32));
        for (u32 k = 0; k < 11; ++k)
            v[9 + k] = f32At(r, OffVectorField + 56 + 4 * k);
    }
    setUniformBlock(gsVf, p, v, sizeof v);
    if (!on || !tVf.valid()) return;
    // "tVf": the entry's picture, sampled as the reference's filter and wrap values say.
    const u8* entry = static_cast<const u8*>(findResourceEntry(lists, EffectRecord::ResourceListCount, ref));
    const char* name = entry != nullptr ? reinterpret_cast<const char*>(load64(entry + 40)) : nullptr;
    const ResourceManager* resources = ResourceManager::getInstance();
    const i32 id = name != nullptr && resources != nullptr ? resources->textureIdOf(name) : -1;
    if (id < 0) return;
    u32 values[4];
    std::memcpy(values, r + OffVectorField + 12, sizeof values);
    const SamplerState s = samplerFromReference(values);
    setTexture(tVf, p, ks::gfx::resolveTextureInstance(static_cast<u32>(id)), &s);
    static std::atomic<bool> told{false};
    if (!told.exchange(true))
        nn::diag::LogVerbose(
            0,
            "efx: GPU particles move through vector field %s (gsVf, tVf): box (%.2f, %.2f, %.2f)-(%.2f, "
            "%.2f, %.2f), strength %.2f, mode %.0f",
            name, v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
}

void ShaderBindingContext::fillTextureAnimation(const Emitter& emitter, const StagePrograms& p) {
    if (!gsTexAnm.valid()) return;
    f32 v[4 + 12 * UvSetCount] = {1.0f, 16.0f};
    u32 animated = 0;
    for (u32 slot = 0; slot < TextureSlotCount; ++slot) {
        const TextureUnit* u = emitter.textureSet.unitOf(slot);
        if (u == nullptr || u->record == nullptr || u->uvSet < 0 || u->uvSet >= static_cast<i32>(UvSetCount)) continue;
        const TexturePattern& t = u->record->pattern;
        const u32 cells = t.divisionsU * t.divisionsV;
        if (t.divisionsU == 0 || t.divisionsV == 0 || cells <= 1) continue;
        f32* e = v + 4 + 12 * u->uvSet;
        const f32 entry[12] = {u->record->scrollU,
                               u->record->scrollV,
                               u->scale[0],
                               u->scale[1],
                               static_cast<f32>(t.mode),
                               static_cast<f32>(t.frameRate),
                               static_cast<f32>(t.sequenceLength),
                               1.0f,
                               1.0f / static_cast<f32>(t.divisionsU),
                               1.0f / static_cast<f32>(t.divisionsV),
                               static_cast<f32>(cells),
                               1.0f / static_cast<f32>(cells)};
        std::memcpy(e, entry, sizeof entry);
        ++animated;
    }
    v[2] = static_cast<f32>(animated);
    setUniformBlock(gsTexAnm, p, v, sizeof v);
    static std::atomic<bool> told{false};
    if (animated != 0 && !told.exchange(true))
        nn::diag::LogVerbose(0, "efx: GPU particle texture cells: %u UV set%s step through their cells on the GPU",
                             animated, animated == 1 ? "" : "s");
}

bool ShaderBindingContext::updateDrawState(const DrawStateBlocks& state, const StagePrograms& p) {
    bool sent = false;
    for (u32 b = 0; b < 3; ++b) {
        if (std::memcmp(state.words[b], cached.words[b], sizeof cached.words[b]) == 0) continue;
        std::memcpy(cached.words[b], state.words[b], sizeof cached.words[b]);
        // The standard uniforms 0-2 are the draw programs' blocks at those slots.
        SymbolLocation at{static_cast<i32>(b), 0};
        setUniformBlock(at, p, state.words[b], sizeof state.words[b]);
        sent = true;
    }
    if (sent) ++changeCounter;
    return sent;
}

void ShaderBindingContext::resetDrawState(const StagePrograms& p) {
    DrawStateBlocks zero;
    cached = zero;
    changeCounter = 1;
    for (u32 b = 0; b < 3; ++b) {
        SymbolLocation at{static_cast<i32>(b), 0};
        setUniformBlock(at, p, zero.words[b], sizeof zero.words[b]);
    }
}

u32 ShaderBindingContext::bindSlotTextures(const Emitter& emitter, const StagePrograms& p, i32 emitterTexture) {
    const u8* r = emitter.bytes();
    if (r == nullptr || p.stage[2] == nullptr || emitter.rendererType() == 5) return 0;
    const TextureSetRow& row = textureSetRow(u32At(r, OffTextureSet));
    const ks::gfx::Gfx* gfx = ks::gfx::Gfx::getInstance();
    const ks::gfx::BuiltinTextureManager* builtins = gfx != nullptr ? gfx->getBuiltinTextureManager() : nullptr;
    u32 bound = 0;
    for (u32 k = 0; k < row.count; ++k) {
        const u32 d = row.slots[k];
        SamplerState s{{0x05, 0x01, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00}, 0, 0};
        i32 id = -1;
        if (d == 0 && emitterTexture >= 0) {
            // The base slot's sampler values are the record's texture settings.
            id = emitterTexture;
            s.bytes[0] = static_cast<u8>(u32At(r, 2316));
            s.bytes[1] = static_cast<u8>(u32At(r, 2320));
            s.bytes[4] = static_cast<u8>(u32At(r, 2328));
            s.bytes[5] = static_cast<u8>(u32At(r, 2332));
            if (s.bytes[4] == 1 && emitter.rendererType() == 7) s.bytes[4] = s.bytes[5] = 6;
        }
        if (id < 0 && TextureSlotTable[d].defaultTexture >= 0 && builtins != nullptr)
            id = builtins->getTextureId(static_cast<u32>(TextureSlotTable[d].defaultTexture));
        SymbolLocation at;
        findSymbol(at, p, TextureSlotTable[d].sampler, 2);
        if (!at.valid() || id < 0) continue;
        setTexture(at, p, ks::gfx::resolveTextureInstance(static_cast<u32>(id)), &s);
        ++bound;
    }
    return bound;
}

} // namespace ks::efx
