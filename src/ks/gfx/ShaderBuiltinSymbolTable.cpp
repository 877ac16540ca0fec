#include "ks/gfx/ShaderBuiltinSymbolTable.h"

#include <cstddef>
#include <cstring>
#include <iterator>

#include "ks/gfx/RenderStateBlock.h"

namespace ks::gfx {

namespace {

#define KS_MATRIX(name, index, type)                                                                                   \
    { name, type, static_cast<i32>(offsetof(RenderStateValues, matrices) + (index)*64), 64 }
#define KS_FIELD_OF(name, type, category)                                                                              \
    {                                                                                                                  \
#name, type, static_cast < i32>(offsetof(RenderStateValues, name)), sizeof(RenderStateValues::name),           \
            BuiltinSymbol::NoTexture, 0, category                                                                      \
    }
#define KS_FIELD(name, type) KS_FIELD_OF(name, type, 0)
// Material and morph textures are found by the symbol's binding, so they have no source.
#define KS_TEXTURE(name, source, index, type)                                                                          \
    {                                                                                                                  \
        name, type, -1, 0, BuiltinSymbol::source, index, 3,                                                            \
            BuiltinSymbol::source == BuiltinSymbol::TextureSlot ? BuiltinSymbol::Direct : BuiltinSymbol::NoSource      \
    }

const BuiltinSymbol kFirst[] = {
    KS_MATRIX("mW", 0, 14),
    KS_MATRIX("mWI", 6, 19),
    KS_MATRIX("mWIT", 7, 22),
    KS_MATRIX("mV", 3, 31),
    KS_MATRIX("mVI", 5, 32),
    KS_MATRIX("mP", 1, 28),
    KS_MATRIX("mVP", 4, 34),
    KS_MATRIX("mWV", 9, 15),
    KS_MATRIX("mWVP", 10, 16),
    KS_MATRIX("mWLVP", 14, 17),
    KS_MATRIX("mWLVPB", 15, 18),
    KS_MATRIX("mPrevWVP", 18, 86),
    KS_MATRIX("mTex", 19, 35),
    KS_MATRIX("mFobVIVP", 20, 88),
    KS_MATRIX("mFobVIVPI", 21, 89),
    KS_FIELD(vModifierColor, 0),
    KS_FIELD(vDiffuseColor, 0),
    KS_FIELD(vAmbientColor, 0),
    KS_FIELD(vEmissionColor, 0),
    KS_FIELD(vTexCoordOfs, 0),
    KS_FIELD(vTexCoordScl, 0),
    KS_FIELD(vViewOfs, 0),
    KS_FIELD_OF(vDirLights, 0, 1),
    KS_FIELD_OF(vPointLights, 0, 1),
    KS_FIELD_OF(nRefPallet, 50, 2),
    {"mPallet", kBuiltinTypePalette, -1, 0, BuiltinSymbol::NoTexture, 0, 2, BuiltinSymbol::Indirect},
    {"mPrevPallet", kBuiltinTypePalette, -1, 0, BuiltinSymbol::NoTexture, 0, 2, BuiltinSymbol::Indirect},
    KS_TEXTURE("tMorphTexture0", MorphTexture, 0, 60),
    KS_TEXTURE("tMorphTexture1", MorphTexture, 1, 61),
    KS_TEXTURE("tMorphTexture2", MorphTexture, 2, 62),
    KS_TEXTURE("tMorphTexture3", MorphTexture, 3, 63),
    KS_TEXTURE("tMorphTexture4", MorphTexture, 4, 64),
    KS_TEXTURE("tMorphTexture5", MorphTexture, 5, 65),
    KS_FIELD(vMorphWeights, 51),
    KS_FIELD(vTimeCount, 0),
    KS_TEXTURE("tFob", TextureSlot, SlotFob, 90),
};

const BuiltinSymbol kSecond[] = {
    KS_MATRIX("mV", 3, 31),
    KS_MATRIX("mWV", 9, 15),
    KS_MATRIX("mVI", 5, 32),
    KS_MATRIX("mVPI", 8, 84),
    KS_MATRIX("mP", 1, 28),
    KS_MATRIX("mPI", 2, 29),
    KS_MATRIX("mLPI", 13, 30),
    KS_TEXTURE("tex0", MaterialTexture, 0, 66),
    KS_TEXTURE("tex1", MaterialTexture, 1, 66),
    KS_TEXTURE("tex2", MaterialTexture, 2, 66),
    KS_TEXTURE("tex3", MaterialTexture, 3, 66),
    KS_TEXTURE("tex4", MaterialTexture, 4, 66),
    KS_TEXTURE("tex5", MaterialTexture, 5, 66),
    KS_TEXTURE("tex6", MaterialTexture, 6, 66),
    KS_TEXTURE("tex7", MaterialTexture, 7, 66),
    KS_TEXTURE("tex8", MaterialTexture, 8, 66),
    KS_TEXTURE("tex9", MaterialTexture, 9, 66),
    KS_TEXTURE("tex10", MaterialTexture, 10, 66),
    KS_TEXTURE("tex11", MaterialTexture, 11, 66),
    KS_TEXTURE("tex12", MaterialTexture, 12, 66),
    KS_TEXTURE("tex13", MaterialTexture, 13, 66),
    KS_TEXTURE("tex14", MaterialTexture, 14, 66),
    KS_TEXTURE("tex15", MaterialTexture, 15, 66),
    KS_FIELD(vModifierColor, 0),
    KS_FIELD(vDiffuseColor, 0),
    KS_FIELD(vAmbientColor, 0),
    KS_FIELD(vEmissionColor, 0),
    KS_FIELD(vTimeCount, 0),
    // The directional and point light counts together: programs read them as one vector.
    {"sLightCount", 0, static_cast<i32>(offsetof(RenderStateValues, sLightCount)),
     sizeof(RenderStateValues::sLightCount) + sizeof(RenderStateValues::pointLightCount), BuiltinSymbol::NoTexture, 0,
     0},
    KS_FIELD(vDirLights, 0),
    KS_FIELD(vPointLights, 0),
    KS_FIELD_OF(vAtest, 0, 4),
    KS_FIELD(vCameraPos, 0),
    KS_FIELD_OF(vFogParam, 0, 5),
    KS_FIELD(vShadowParam, 0),
    KS_FIELD(vResolutionInfo, 0),
    KS_FIELD(vResolutionInfo2, 0),
    KS_FIELD(vDisplayGamma, 0),
    KS_FIELD(vJitter, 0),
    KS_FIELD(vViewportAdjustRatio, 0),
    KS_FIELD(vViewportAdjustRatioPrev, 0),
    KS_FIELD(vClipAdjustRatio, 0),
    KS_FIELD(vDitherParam, 0),
    KS_FIELD(vLitParam, 0),
    KS_TEXTURE("tGrab", TextureSlot, SlotGrab, SlotGrab),
    KS_TEXTURE("tShadowMap", TextureSlot, SlotShadowMap, SlotShadowMap),
    KS_TEXTURE("tSsaoMap", TextureSlot, SlotSsaoMap, SlotSsaoMap),
    KS_TEXTURE("tRefractMap", TextureSlot, SlotRefractMap, SlotRefractMap),
    KS_TEXTURE("tRefractMapPrev", TextureSlot, SlotRefractMapPrev, SlotRefractMapPrev),
    KS_TEXTURE("tGBufferNormalMap", TextureSlot, SlotGBufferNormalMap, SlotGBufferNormalMap),
    KS_TEXTURE("tGBufferEmissiveMap", TextureSlot, SlotGBufferEmissiveMap, SlotGBufferEmissiveMap),
    KS_TEXTURE("tGBufferDepthMap", TextureSlot, SlotGBufferDepthMap, SlotGBufferDepthMap),
    KS_TEXTURE("tGBufferDepthMapDs", TextureSlot, SlotGBufferDepthMapDs, SlotGBufferDepthMapDs),
    KS_TEXTURE("tGBufferVelocityMap", TextureSlot, SlotGBufferVelocityMap, SlotGBufferVelocityMap),
    KS_TEXTURE("tGBufferCustom", TextureSlot, SlotGBufferCustom, SlotGBufferCustom),
    KS_TEXTURE("tLightPrepassBuf", TextureSlot, SlotLightPrepassBuf, SlotLightPrepassBuf),
    KS_TEXTURE("tMipmapTest", TextureSlot, SlotMipmapTest, SlotMipmapTest),
    KS_TEXTURE("tDecalMap", TextureSlot, SlotDecalMap, SlotDecalMap),
    KS_TEXTURE("tEnvironmentCubeMap", TextureSlot, SlotEnvironmentCubeMap, SlotEnvironmentCubeMap),
    KS_TEXTURE("tGBufferLitParameterMap", TextureSlot, SlotGBufferLitParameterMap, SlotGBufferLitParameterMap),
    KS_TEXTURE("tGBufferBaseColorMap", TextureSlot, SlotGBufferBaseColorMap, SlotGBufferBaseColorMap),
    KS_TEXTURE("tColLut", TextureSlot, SlotColLut, SlotColLut),
    KS_FIELD(vColorCorrectParam, 0),
};

#undef KS_MATRIX
#undef KS_FIELD_OF
#undef KS_FIELD
#undef KS_TEXTURE

static_assert(std::size(kFirst) == 36);
static_assert(std::size(kSecond) == 63);

struct Map {
    const BuiltinSymbol* entries;
    u32 count;
};
constexpr Map kMaps[kBuiltinSymbolMaps] = {{kFirst, std::size(kFirst)}, {kSecond, std::size(kSecond)}};

} // namespace

u32 getBuiltinSymbolCount(u32 map) {
    return map < kBuiltinSymbolMaps ? kMaps[map].count : 0;
}

const BuiltinSymbol* getBuiltinSymbol(u32 map, u32 index) {
    return map < kBuiltinSymbolMaps && index < kMaps[map].count ? &kMaps[map].entries[index] : nullptr;
}

const BuiltinSymbol* findBuiltinSymbol(u32 map, const char* name) {
    if (map >= kBuiltinSymbolMaps || name == nullptr) return nullptr;
    for (u32 i = 0; i < kMaps[map].count; ++i)
        if (std::strcmp(kMaps[map].entries[i].name, name) == 0) return &kMaps[map].entries[i];
    return nullptr;
}

const void* resolveBuiltinSymbol(const BuiltinSymbol& symbol, const RenderStateValues& state) {
    return symbol.field >= 0 ? reinterpret_cast<const u8*>(&state) + symbol.field : nullptr;
}

const TextureCoreBase* const* resolveBuiltinTexture(const BuiltinSymbol& symbol, const RenderStateBlock& state,
                                                    u32 binding) {
    const u32 i = symbol.textureIndex;
    switch (symbol.textureSource) {
    case BuiltinSymbol::MaterialTexture:
        return binding < kMaterialTextureCount ? &state.materialTextures[binding] : nullptr;
    case BuiltinSymbol::MorphTexture:
        return binding < kMorphTextureCount ? &state.morphTextures[binding] : nullptr;
    case BuiltinSymbol::TextureSlot:
        return i < kTextureSlotCount ? &state.textureSlots[i] : nullptr;
    default:
        return nullptr;
    }
}

const f32* const* resolveBuiltinIndirect(const BuiltinSymbol& symbol, const RenderStateBlock& state) {
    if (symbol.mode != BuiltinSymbol::Indirect) return nullptr;
    if (std::strcmp(symbol.name, "mPallet") == 0) return &state.mPallet;
    if (std::strcmp(symbol.name, "mPrevPallet") == 0) return &state.mPrevPallet;
    return nullptr;
}

} // namespace ks::gfx
