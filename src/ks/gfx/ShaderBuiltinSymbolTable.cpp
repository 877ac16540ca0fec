#include "ks/gfx/ShaderBuiltinSymbolTable.h"

#include <cstddef>
#include <cstring>
#include <iterator>

#include "ks/gfx/RenderStateBlock.h"

namespace ks::gfx {

namespace {

#define KS_MATRIX(name, index, type)                                                                                   \
    { name, type, static_cast<i32>(offsetof(RenderStateValues, matrices) + (index)*64), 64 }
#define KS_FIELD(name, type)                                                                                           \
    { #name, type, static_cast < i32>(offsetof(RenderStateValues, name)), sizeof(RenderStateValues::name) }
#define KS_TEXTURE(name)                                                                                               \
    { name, 0, -1, 0 }

const BuiltinSymbol kFirst[] = {
    KS_MATRIX("mW", 0, 14),         KS_MATRIX("mWI", 6, 19),
    KS_MATRIX("mWIT", 7, 22),       KS_MATRIX("mV", 3, 31),
    KS_MATRIX("mVI", 5, 32),        KS_MATRIX("mP", 1, 28),
    KS_MATRIX("mVP", 4, 34),        KS_MATRIX("mWV", 9, 15),
    KS_MATRIX("mWVP", 10, 16),      KS_MATRIX("mWLVP", 14, 17),
    KS_MATRIX("mWLVPB", 15, 18),    KS_MATRIX("mPrevWVP", 18, 86),
    KS_MATRIX("mTex", 19, 35),      KS_MATRIX("mFobVIVP", 20, 88),
    KS_MATRIX("mFobVIVPI", 21, 89), KS_FIELD(vModifierColor, 0),
    KS_FIELD(vDiffuseColor, 0),     KS_FIELD(vAmbientColor, 0),
    KS_FIELD(vEmissionColor, 0),    KS_FIELD(vTexCoordOfs, 0),
    KS_FIELD(vTexCoordScl, 0),      KS_FIELD(vViewOfs, 0),
    KS_FIELD(vDirLights, 0),        KS_FIELD(vPointLights, 0),
    KS_FIELD(nRefPallet, 0),        {"mPallet", kBuiltinTypePalette, -1, 0},
    {"mPrevPallet", 0, -1, 0},      KS_TEXTURE("tMorphTexture0"),
    KS_TEXTURE("tMorphTexture1"),   KS_TEXTURE("tMorphTexture2"),
    KS_TEXTURE("tMorphTexture3"),   KS_TEXTURE("tMorphTexture4"),
    KS_TEXTURE("tMorphTexture5"),   KS_FIELD(vMorphWeights, 51),
    KS_FIELD(vTimeCount, 0),        KS_TEXTURE("tFob"),
};

const BuiltinSymbol kSecond[] = {
    KS_MATRIX("mV", 3, 31),
    KS_MATRIX("mWV", 9, 15),
    KS_MATRIX("mVI", 5, 32),
    KS_MATRIX("mVPI", 8, 84),
    KS_MATRIX("mP", 1, 28),
    KS_MATRIX("mPI", 2, 29),
    KS_MATRIX("mLPI", 13, 30),
    KS_TEXTURE("tex0"),
    KS_TEXTURE("tex1"),
    KS_TEXTURE("tex2"),
    KS_TEXTURE("tex3"),
    KS_TEXTURE("tex4"),
    KS_TEXTURE("tex5"),
    KS_TEXTURE("tex6"),
    KS_TEXTURE("tex7"),
    KS_TEXTURE("tex8"),
    KS_TEXTURE("tex9"),
    KS_TEXTURE("tex10"),
    KS_TEXTURE("tex11"),
    KS_TEXTURE("tex12"),
    KS_TEXTURE("tex13"),
    KS_TEXTURE("tex14"),
    KS_TEXTURE("tex15"),
    KS_FIELD(vModifierColor, 0),
    KS_FIELD(vDiffuseColor, 0),
    KS_FIELD(vAmbientColor, 0),
    KS_FIELD(vEmissionColor, 0),
    KS_FIELD(vTimeCount, 0),
    KS_FIELD(sLightCount, 0),
    KS_FIELD(vDirLights, 0),
    KS_FIELD(vPointLights, 0),
    KS_FIELD(vAtest, 0),
    KS_FIELD(vCameraPos, 0),
    KS_FIELD(vFogParam, 0),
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
    KS_TEXTURE("tGrab"),
    KS_TEXTURE("tShadowMap"),
    KS_TEXTURE("tSsaoMap"),
    KS_TEXTURE("tRefractMap"),
    KS_TEXTURE("tRefractMapPrev"),
    KS_TEXTURE("tGBufferNormalMap"),
    KS_TEXTURE("tGBufferEmissiveMap"),
    KS_TEXTURE("tGBufferDepthMap"),
    KS_TEXTURE("tGBufferDepthMapDs"),
    KS_TEXTURE("tGBufferVelocityMap"),
    KS_TEXTURE("tGBufferCustom"),
    KS_TEXTURE("tLightPrepassBuf"),
    KS_TEXTURE("tMipmapTest"),
    KS_TEXTURE("tDecalMap"),
    KS_TEXTURE("tEnvironmentCubeMap"),
    KS_TEXTURE("tGBufferLitParameterMap"),
    KS_TEXTURE("tGBufferBaseColorMap"),
    KS_TEXTURE("tColLut"),
    KS_FIELD(vColorCorrectParam, 0),
};

#undef KS_MATRIX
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

} // namespace ks::gfx
