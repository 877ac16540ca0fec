#include "ks/gfx/RenderState.h"

#include <algorithm>
#include <cstring>

#include "ks/gfx/Gfx.h"
#include "ks/gfx/RenderDev.h"
#include "ks/gfx/RenderTexture.h"
#include "ks/gfx/TextureDb.h"

namespace ks::gfx {

void getDefaultRenderState(RenderState* out) {
    static const RenderState defaults{};
    if (out != nullptr) *out = defaults;
}

Texture* resolveTextureInstance(u32 id) {
    if (id == kInvalidTextureId) return nullptr;
    Gfx* gfx = Gfx::getInstance();
    TextureDb* db = gfx != nullptr ? gfx->getTextureDb() : nullptr;
    const TextureDb::InstanceInfo* info = db != nullptr ? db->getInstance(id) : nullptr;
    if (info == nullptr || info->texture == nullptr) return nullptr;
    // Instances of the database are engine textures.
    return static_cast<Texture*>(info->texture);
}

void applyRenderState(RenderStateCache& cache, RenderDev& device, Screen*, const RenderState& s) {
    if (s.blendMode != cache.blendMode || std::memcmp(s.blendColor, cache.blendColor, sizeof s.blendColor) != 0) {
        device.setBlendState(s.blendMode, s.blendColor);
        cache.blendMode = s.blendMode;
        std::memcpy(cache.blendColor, s.blendColor, sizeof s.blendColor);
    }
    if (std::memcmp(s.colorMasks, cache.colorMasks, sizeof s.colorMasks) != 0) {
        device.setColorMask(s.colorMasks);
        std::memcpy(cache.colorMasks, s.colorMasks, sizeof s.colorMasks);
    }
    const u8 alpha[4] = {s.alphaFunc, s.alphaRef, s.alphaToCoverage, s.alphaTest};
    if (std::memcmp(alpha, cache.alpha, sizeof alpha) != 0) {
        device.setAlphaToCoverage(s.alphaFunc, s.alphaRef, s.alphaToCoverage, s.alphaTest);
        std::memcpy(cache.alpha, alpha, sizeof alpha);
    }
    const u8 stencil[7] = {s.stencilTest,   s.stencilFunc,        s.stencilRef,   s.stencilMask,
                           s.stencilOpFail, s.stencilOpDepthFail, s.stencilOpPass};
    if (std::memcmp(stencil, cache.stencil, sizeof stencil) != 0) {
        device.setStencilState(s.stencilTest, s.stencilFunc, s.stencilRef, s.stencilMask, s.stencilOpFail,
                               s.stencilOpDepthFail, s.stencilOpPass);
        std::memcpy(cache.stencil, stencil, sizeof stencil);
    }
    const u8 second = static_cast<u8>((s.flags >> 1) & 1);
    if (second != cache.secondLighting) {
        device.setSecondLightingFlag(second != 0);
        cache.secondLighting = second;
    }
    const u8 depth[3] = {s.depthTest, s.depthWrite, s.depthFunc};
    if (std::memcmp(depth, cache.depth, sizeof depth) != 0) {
        device.setDepthState(s.depthTest, s.depthWrite, s.depthFunc);
        std::memcpy(cache.depth, depth, sizeof depth);
    }
    // The device filters repeats itself: a cache reset must not leave the clamp on.
    device.setDepthClamp(s.depthClamp != 0);
    RasterState raster;
    raster.polygonOffsetUnits = s.polygonOffsetUnits;
    raster.polygonMode = s.polygonMode;
    raster.cullMode = s.cullMode;
    if (raster.polygonOffsetUnits != cache.raster.polygonOffsetUnits ||
        raster.polygonMode != cache.raster.polygonMode || raster.cullMode != cache.raster.cullMode) {
        device.setRasterState(raster);
        cache.raster = raster;
    }
    if (std::memcmp(s.modifierColor, cache.modifierColor, sizeof s.modifierColor) != 0) {
        device.setModifierColor(s.modifierColor[0], s.modifierColor[1], s.modifierColor[2], s.modifierColor[3]);
        std::memcpy(cache.modifierColor, s.modifierColor, sizeof s.modifierColor);
    }
    if (cache.diffuseColor != 0xFFFFFFFFu) {
        device.setDiffuseColor(0xFF, 0xFF, 0xFF, 0xFF);
        cache.diffuseColor = 0xFFFFFFFFu;
    }
    if (std::memcmp(s.emissionColor, cache.emissionColor, sizeof s.emissionColor) != 0) {
        device.setEmissionColor(s.emissionColor[0], s.emissionColor[1], s.emissionColor[2], s.emissionColor[3]);
        std::memcpy(cache.emissionColor, s.emissionColor, sizeof s.emissionColor);
    }
    const u32 n = std::min<u32>(s.textureCount, 16);
    device.setTextureCount(n);
    for (u32 i = 0; i < n; ++i) {
        cache.textureIds[i] = s.textures[i];
        if (const Texture* t = resolveTextureInstance(s.textures[i])) device.setMaterialTexture(t, i);
    }
    // Units no longer in use bind again when they come back.
    for (u32 i = n; i < cache.textureCount && i < 16; ++i)
        cache.textureIds[i] = kInvalidTextureId;
    cache.textureCount = n;
    device.commit();
}

} // namespace ks::gfx
