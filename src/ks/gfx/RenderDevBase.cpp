#include <algorithm>
#include <cstring>
#include <iterator>

#include "ks/gfx/Light.h"
#include "ks/gfx/Primitive.h"
#include "ks/gfx/RenderDev.h"
#include "ks/gfx/Surface.h"
#include "ks/gfx/TextureCore.h"
#include "ks/math/Color.h"
#include "ks/math/Math.h"

namespace ks::gfx {

namespace {

constexpr u32 kPerDrawTextureSlots[] = {53, 54, 77, 78, 79, 82};

} // namespace

const VertexLayout& RenderDevBase::getDefaultVertexLayout() {
    return VertexTraits<StandardVertex>::layout();
}

RenderDevBase::RenderDevBase() {
    resetStateBlock();
}

RenderDevBase::~RenderDevBase() = default;

void RenderDevBase::markBlock(const void* field, u64 size) {
    const u64 begin = static_cast<u64>(static_cast<const u8*>(field) - reinterpret_cast<const u8*>(&block.v));
    if (begin >= sizeof(RenderStateValues)) return; // a CPU-side field
    const u32 b = static_cast<u32>(begin);
    const u32 e = static_cast<u32>(std::min<u64>(begin + size, sizeof(RenderStateValues)));
    if (blockDirtyBegin >= blockDirtyEnd) {
        blockDirtyBegin = b;
        blockDirtyEnd = e;
        return;
    }
    blockDirtyBegin = std::min(blockDirtyBegin, b);
    blockDirtyEnd = std::max(blockDirtyEnd, e);
}

void RenderDevBase::resetStateBlock() {
    block.reset(&getDefaultVertexLayout());
    markBlock(&block.v, sizeof block.v);
    // Every matrix is the identity again, the derived ones included.
    for (u32& c : derivedCounters)
        c = 0;
}

RenderDevBase::Size RenderDevBase::getDisplaySize() const {
    return {0, 0};
}

void RenderDevBase::setRenderTargetGroup(const RenderTargetGroup& group) {
    const u32 count = std::min(group.count, RenderTargetGroup::kMaxColorTargets);
    block.v.renderTargetCount = count;
    for (u32 i = 0; i < 8; ++i)
        block.v.renderTargetMasks[i] =
            i < count && group.colors[i] != nullptr ? group.colors[i]->renderTargetFormat : 0;
    markBlock(&block.v.renderTargetCount, 12);
    const u8 all[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    setColorMask(all);
}

void RenderDevBase::resetState() {
    RenderStateValues& v = block.v;
    std::memset(v.textureCountFlags, 0, sizeof v.textureCountFlags);
    v.resetByte = 0;
    markBlock(&v.textureCountFlags, sizeof v.textureCountFlags);
    markBlock(&v.resetByte, 1);
    std::fill(std::begin(block.materialTextures), std::end(block.materialTextures), nullptr);
    std::fill(std::begin(block.morphTextures), std::end(block.morphTextures), nullptr);
    for (u32 s : kPerDrawTextureSlots)
        block.textureSlots[s] = nullptr;
    programBinding = ProgramBinding{};
    programBinding.layout = &getDefaultVertexLayout();

    const f32 zero[4] = {0, 0, 0, 0};
    setBlendState(1, zero);
    const u8 all[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    setColorMask(all);
    setAlphaToCoverage(6, 127, 1, 0);
    setDepthState(1, 1, 5);
    setRasterState(RasterState{});
    setSkinningMode(0);
    setVertexLayout(&getDefaultVertexLayout());
    setTexCoordOffset(0, 0, 0);
    setTexCoordScale(1, 1, 0);
    setLights(false, nullptr);
    setTextureCount(0);
    reserved29(0);
    setBonePalette(0, nullptr, 0);
    setPreviousBonePalette(0, nullptr, 0);
    setViewOffset(0, 0, 0);
    const f32 dither[4] = {0, 0.001f, 0, 0};
    std::memcpy(v.vDitherParam, dither, sizeof dither);
    markBlock(v.vDitherParam, sizeof dither);
}

void RenderDevBase::setViewOffset(f32 x, f32 y, f32 z) {
    const f32 o[4] = {x, y, z, 0};
    std::memcpy(block.v.vViewOfs, o, sizeof o);
    markBlock(block.v.vViewOfs, sizeof o);
}

void RenderDevBase::setDepthState(u8, u8, u8) {}

void RenderDevBase::setAlphaToCoverage(u8 function, u8 reference, u8, u8 alphaTest) {
    block.v.alphaTestEnable = alphaTest;
    block.v.vAtest[0] = function;
    block.v.vAtest[1] = reference;
    markBlock(&block.v.alphaTestEnable, 1);
    markBlock(block.v.vAtest, sizeof block.v.vAtest);
}

void RenderDevBase::setBlendState(u8 mode, const f32 color[4]) {
    block.v.blendingOn = mode != 1 ? 1 : 0;
    block.v.blendMode = mode;
    std::memcpy(block.v.blendColor, color, sizeof block.v.blendColor);
    markBlock(&block.v.blendingOn, 2);
    markBlock(block.v.blendColor, sizeof block.v.blendColor);
}

void RenderDevBase::setColorMask(const u8*) {}
void RenderDevBase::setStencilState(u8, u8, u8, u8, u8, u8, u8) {}
void RenderDevBase::setRasterState(const RasterState&) {}

void RenderDevBase::setSecondLightingFlag(bool flag) {
    block.v.secondLightingFlag = flag ? 1 : 0;
    markBlock(&block.v.secondLightingFlag, 1);
}

void RenderDevBase::setSceneParameters(const f32 values[14], const f32*) {
    f32* fog = block.v.vFogParam;
    std::memcpy(fog, values, 11 * sizeof(f32));
    fog[11] = 0;
    std::memcpy(fog + 12, values + 11, 3 * sizeof(f32));
    fog[15] = 0;
    markBlock(fog, sizeof block.v.vFogParam);
}

void RenderDevBase::setAmbientColor(f32 r, f32 g, f32 b, f32 a) {
    const f32 c[4] = {r, g, b, a};
    std::memcpy(block.v.vAmbientColor, c, sizeof c);
    markBlock(block.v.vAmbientColor, sizeof c);
}

void RenderDevBase::setDiffuseColor(u8 r, u8 g, u8 b, u8 a) {
    const f32* t = ks::math::getByteToFloatTable();
    const f32 c[4] = {t[r], t[g], t[b], t[a]};
    std::memcpy(block.v.vDiffuseColor, c, sizeof c);
    markBlock(block.v.vDiffuseColor, sizeof c);
}

void RenderDevBase::setEmissionColor(f32 r, f32 g, f32 b, f32 a) {
    const f32 c[4] = {r, g, b, a};
    std::memcpy(block.v.vEmissionColor, c, sizeof c);
    markBlock(block.v.vEmissionColor, sizeof c);
}

void RenderDevBase::setModifierColor(f32 r, f32 g, f32 b, f32 a) {
    const f32 c[4] = {r, g, b, a};
    std::memcpy(block.v.vModifierColor, c, sizeof c);
    markBlock(block.v.vModifierColor, sizeof c);
}

void RenderDevBase::setColorCorrectParam(const f32 values[6]) {
    std::memcpy(block.v.vColorCorrectParam, values, 6 * sizeof(f32));
    markBlock(block.v.vColorCorrectParam, 6 * sizeof(f32));
}

void RenderDevBase::setMorphWeight(u32 index, f32 weight) {
    if (index >= std::size(block.v.vMorphWeights)) return;
    block.v.vMorphWeights[index] = weight;
    markBlock(&block.v.vMorphWeights[index], sizeof weight);
}

void RenderDevBase::setTextureCount(u32 n) {
    block.v.textureCountFlags[0] = n != 0 ? 1 : 0;
    block.v.textureCountFlags[1] = n > 1 ? 1 : 0;
    markBlock(block.v.textureCountFlags, 2);
}

void RenderDevBase::setMaterialTexture(const TextureCoreBase* texture, u32 unit) {
    if (unit >= kMaterialTextureCount || texture == nullptr || !texture->isValid()) return;
    block.materialTextures[unit] = texture;
}

void RenderDevBase::setTexCoordOffset(f32 u, f32 v, u32 unit) {
    if (unit >= kTexCoordUnits) return;
    block.v.vTexCoordOfs[unit][0] = u;
    block.v.vTexCoordOfs[unit][1] = v;
    markBlock(block.v.vTexCoordOfs[unit], 8);
}

void RenderDevBase::setTexCoordScale(f32 u, f32 v, u32 unit) {
    if (unit >= kTexCoordUnits) return;
    block.v.vTexCoordScl[unit][0] = u;
    block.v.vTexCoordScl[unit][1] = v;
    markBlock(block.v.vTexCoordScl[unit], 8);
}

void RenderDevBase::setMorphTexture(const TextureCoreBase* texture, u32 unit) {
    if (unit >= kMorphTextureCount || texture == nullptr || !texture->isValid()) return;
    block.morphTextures[unit] = texture;
}

void RenderDevBase::bindTexture(const TextureCoreBase* texture, u32 slot) {
    if (texture != nullptr && texture->isValid())
        setTextureSlot(texture, static_cast<u16>(slot < 0x10000 ? slot : 0xFFFF));
    else
        unbindTexture(slot);
}

void RenderDevBase::unbindTexture(u32 slot) {
    setTextureSlot(nullptr, static_cast<u16>(slot < 0x10000 ? slot : 0xFFFF));
}

void RenderDevBase::setTextureSlot(const TextureCoreBase* texture, u16 slot) {
    if (slot >= kTextureSlotCount) return;
    block.textureSlots[slot] = texture;
}

void RenderDevBase::setDirectionalLights(const LightContainerSet* lights) {
    RenderStateValues& v = block.v;
    const u32 n = lights != nullptr ? std::min(lights->globalLights.count, kLightRecords) : 0;
    v.sLightCount = n;
    markBlock(&v.sLightCount, 4);
    for (u32 i = 0; i < n; ++i) {
        Light* light = getLight(lights->globalLights.items[i]);
        // A light already in its slot is written again only when the view moved since.
        if (light == nullptr ||
            (light->serial == v.dirLightSerials[i] && light->viewMatrixCounter == block.matrixCounters[MatrixView]))
            continue;
        v.dirLightSerials[i] = light->serial;
        light->updateView(v.matrices[MatrixView], block.matrixCounters[MatrixView]);
        f32* r = v.vDirLights[i];
        r[0] = light->viewDirection[0];
        r[1] = light->viewDirection[1];
        r[2] = light->viewDirection[2];
        r[3] = 1.0f;
        r[4] = light->colour[0];
        r[5] = light->colour[1];
        r[6] = light->colour[2];
        r[7] = light->intensity;
        markBlock(r, 32);
    }
    for (u32 i = n; i < kLightRecords; ++i) {
        v.dirLightSerials[i] = 0xFFFFFFFFu;
        std::fill(v.vDirLights[i] + 4, v.vDirLights[i] + 8, 0.0f);
    }
    markBlock(v.vDirLights, sizeof v.vDirLights + sizeof v.dirLightSerials);
}

void RenderDevBase::setLights(bool lighting, const LightContainerSet* lights) {
    RenderStateValues& v = block.v;
    v.lighting = lighting ? 1 : 0;
    markBlock(&v.lighting, 1);
    if (!lighting || lights == nullptr) {
        for (u32 i = 0; i < std::min(v.sLightCount, kLightRecords); ++i)
            v.dirLightSerials[i] = 0xFFFFFFFFu;
        for (u32 i = 0; i < std::min(v.pointLightCount, kLightRecords); ++i)
            v.pointLightSerials[i] = 0xFFFFFFFFu;
        v.sLightCount = 0;
        v.pointLightCount = 0;
        markBlock(&v.sLightCount, 8);
        markBlock(v.dirLightSerials, sizeof v.dirLightSerials);
        markBlock(v.pointLightSerials, sizeof v.pointLightSerials);
        return;
    }
    setDirectionalLights(lights);
    const u32 n = std::min(lights->localLights.count, kLightRecords);
    v.pointLightCount = n;
    markBlock(&v.pointLightCount, 4);
    for (u32 i = 0; i < n; ++i) {
        Light* light = getLight(lights->localLights.items[i]);
        if (light == nullptr ||
            (light->serial == v.pointLightSerials[i] && light->viewMatrixCounter == block.matrixCounters[MatrixView]))
            continue;
        v.pointLightSerials[i] = light->serial;
        light->updateView(v.matrices[MatrixView], block.matrixCounters[MatrixView]);
        f32* r = v.vPointLights[i];
        std::memcpy(r + 0, light->viewPosition, 12);
        r[3] = light->sourceRadius;
        std::memcpy(r + 4, light->colour, 12);
        r[7] = light->intensity;
        r[8] = light->attenuationExponent;
        r[9] = light->attenuationScale;
        r[10] = light->attenuationBias;
        r[11] = 0;
        std::memcpy(r + 12, light->viewDirection, 12);
        r[15] = light->range;
        std::memcpy(r + 16, &light->spotWord, 4);
        r[17] = light->halfAngle;
        r[18] = light->innerAngle;
        r[19] = 0;
        markBlock(r, kPointLightWords * 4);
    }
    for (u32 i = n; i < kLightRecords; ++i) {
        f32* r = v.vPointLights[i];
        v.pointLightSerials[i] = 0xFFFFFFFFu;
        std::fill(r + 4, r + 8, 0.0f);
        r[12] = 1.0f;
        r[13] = 0;
        r[14] = 0;
        std::fill(r + 15, r + 18, 0.0f);
        markBlock(r, kPointLightWords * 4);
    }
    markBlock(v.pointLightSerials, sizeof v.pointLightSerials);
}

void RenderDevBase::setVertexLayout(const VertexLayout* layout) {
    block.vertexLayout = layout;
}

void RenderDevBase::setCameraPosition(f32 x, f32 y, f32 z) {
    const f32 p[4] = {x, y, z, 0};
    std::memcpy(block.v.vCameraPos, p, sizeof p);
    markBlock(block.v.vCameraPos, sizeof p);
}

void RenderDevBase::setMatrix(u32 index, const f32 matrix[16]) {
    if (index >= kMatrixCount || matrix == nullptr) return;
    std::memcpy(block.v.matrices[index], matrix, 64);
    ++block.matrixCounters[index];
    markBlock(block.v.matrices[index], 64);
}

void RenderDevBase::setSkinningMode(u8 mode) {
    block.v.nRefPallet = mode;
    markBlock(&block.v.nRefPallet, 1);
}

void RenderDevBase::setBonePalette(u32 count, const f32* matrices, u32 offset) {
    if (count == 0) {
        block.v.boneMatrixCount = 0;
    } else {
        if (offset > kMaxBoneMatrices || count > kMaxBoneMatrices - offset) return;
        block.mPallet = matrices;
        block.v.boneMatrixCount = count + offset;
    }
    markBlock(&block.v.boneMatrixCount, 4);
}

void RenderDevBase::setPreviousBonePalette(u32 count, const f32* matrices, u32 offset) {
    if (count == 0 || offset > kMaxBoneMatrices || count > kMaxBoneMatrices - offset) return;
    block.mPrevPallet = matrices;
}

void RenderDevBase::setSrgbOutput(bool on) {
    if (on)
        deviceFlags |= 4u;
    else
        deviceFlags &= ~4u;
}

bool RenderDevBase::isSrgbOutput() const {
    return (deviceFlags & 4u) != 0;
}

void RenderDevBase::getGpuFrameTime(u32* statistics) const {
    if (statistics != nullptr && gpuFrameTime != 0) statistics[5] = static_cast<u32>(gpuFrameTime);
}

void RenderDevBase::setTimeCount(f32 time, f32 dt) {
    const f32 t[4] = {time, dt, 0, 0};
    std::memcpy(block.v.vTimeCount, t, sizeof t);
    markBlock(block.v.vTimeCount, sizeof t);
}

void RenderDevBase::setJitter(const f32 current[2], const f32 previous[2]) {
    const f32 j[4] = {current[0], current[1], previous[0], previous[1]};
    std::memcpy(block.v.vJitter, j, sizeof j);
    markBlock(block.v.vJitter, sizeof j);
}

void RenderDevBase::setRenderSize(f32 w, f32 h) {
    const f32 a[4] = {0.5f / w, 0.5f / h, 1.0f / w, 1.0f / h};
    const f32 b[4] = {w, h, w / 1920.0f, h / 1080.0f};
    std::memcpy(block.v.vResolutionInfo, a, sizeof a);
    std::memcpy(block.v.vResolutionInfo2, b, sizeof b);
    markBlock(block.v.vResolutionInfo, sizeof a + sizeof b);
}

void RenderDevBase::setLightParams(i32 count, const f32 values[4]) {
    const f32 p[4] = {values[0], values[1], std::max(values[2], 0.0001f), static_cast<f32>(count)};
    std::memcpy(block.v.vLitParam, p, sizeof p);
    markBlock(block.v.vLitParam, sizeof p);
}

} // namespace ks::gfx

namespace ks::gfx {

namespace {

// a * b with matrices stored column by column: each column of b transformed by a.
void multiplyColumns(f32 out[16], const f32 a[16], const f32 b[16]) {
    f32 r[16];
    for (u32 c = 0; c < 4; ++c)
        for (u32 row = 0; row < 4; ++row) {
            f32 sum = 0;
            for (u32 k = 0; k < 4; ++k)
                sum += a[k * 4 + row] * b[c * 4 + k];
            r[c * 4 + row] = sum;
        }
    std::memcpy(out, r, sizeof r);
}

} // namespace

void RenderDevBase::updateDerivedMatrices() {
    const u32* counters = block.matrixCounters;
    f32(*m)[16] = block.v.matrices;
    f32 r[16];
    if (derivedCounters[0] != counters[MatrixWorld]) {
        derivedCounters[0] = counters[MatrixWorld];
        ks::math::inverse(r, m[MatrixWorld]);
        setMatrix(6, r);
        for (u32 i = 0; i < 4; ++i)
            for (u32 j = 0; j < 4; ++j)
                r[i * 4 + j] = m[6][j * 4 + i];
        setMatrix(7, r);
    }
    if (derivedCounters[1] != counters[MatrixViewProjection]) {
        derivedCounters[1] = counters[MatrixViewProjection];
        ks::math::inverse(r, m[MatrixViewProjection]);
        setMatrix(8, r);
    }
    // The world matrix multiplies from the left, as in "mWV" and "mWVP".
    for (u32 k = 0; k < 2; ++k) {
        const u32 light = 11 + k;
        u32* seen = &derivedCounters[2 + k * 2];
        if (seen[0] == counters[MatrixWorld] && seen[1] == counters[light]) continue;
        seen[0] = counters[MatrixWorld];
        seen[1] = counters[light];
        // Rows of four: world then light, which is the column product light * world.
        ks::math::mulMatrix44(r, m[light], m[MatrixWorld]);
        setMatrix(14 + k, r);
    }
}

void RenderDevBase::setShadowCamera(const ShadowCameraRecord& camera, const Surface* shadowMap) {
    f32 m[16];
    multiplyColumns(m, camera.m2, camera.m1);
    setMatrix(11, m);
    multiplyColumns(m, camera.m3, block.v.matrices[11]);
    setMatrix(12, m);
    ks::math::inverse(m, camera.m2);
    setMatrix(13, m);
    const u32 height = shadowMap != nullptr ? shadowMap->getHeight() : 0;
    const f32 p[4] = {camera.params[0], camera.params[1], height != 0 ? 1.0f / static_cast<f32>(height) : 0.0f,
                      camera.params[2]};
    std::memcpy(block.v.vShadowParam, p, sizeof p);
    markBlock(block.v.vShadowParam, sizeof p);
}

} // namespace ks::gfx
