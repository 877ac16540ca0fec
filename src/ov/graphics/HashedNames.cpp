#include "ov/graphics/HashedNames.h"

#include <functional>
#include <iterator>
#include <string>

namespace Ov::Graphics {

HashedName InitHashedName(const char* name) {
    return {name, static_cast<u64>(std::hash<std::string>{}(name != nullptr ? name : ""))};
}

namespace {

const HashedName kShaderSets[] = {
    InitHashedName("default"),
    InitHashedName("retro"),
    InitHashedName("retro_simple"),
    InitHashedName("blur_kivos"),
    InitHashedName("retro_dof"),
    InitHashedName("movie"),
    InitHashedName("unit"),
    InitHashedName("unit_aura"),
    InitHashedName("unit_outline"),
    InitHashedName("bg"),
    InitHashedName("bg_2"),
    InitHashedName("bg_obj"),
    InitHashedName("copy"),
    InitHashedName("ripple"),
    InitHashedName("draw_blur_back"),
    InitHashedName("box_filter"),
    InitHashedName("unit_outline_2d"),
    InitHashedName("dunmar_kivos"),
    InitHashedName("tarot_card_eff"),
    InitHashedName("effect"),
};

const HashedName kParameterGroups[] = {
    InitHashedName("RenderState"),    InitHashedName("TextureFilter"), InitHashedName("Debug"),
    InitHashedName("TextureMatrix"),  InitHashedName("Color"),         InitHashedName("BlendColor"),
    InitHashedName("TextureMapMode"), InitHashedName("DepthParam"),
};

const HashedName kShaderParameters[] = {
    InitHashedName("vPalletColor"),
    InitHashedName("IndexTextureSize"),
    InitHashedName("ColorTextureSize"),
    InitHashedName("TextureSize"),
    InitHashedName("tIndexTexture"),
    InitHashedName("tIndexTexture_obj"),
    InitHashedName("tColorTexture"),
    InitHashedName("tMaskTexture"),
    InitHashedName("vUnionColor0"),
    InitHashedName("vUnionColor1"),
    InitHashedName("vUnionColorParam"),
    InitHashedName("vAuraColorStart"),
    InitHashedName("vAuraColorEnd"),
    InitHashedName("vBgEnvColor"),
    InitHashedName("vBgEffectAddColor"),
    InitHashedName("vBgEffectBlendColor"),
    InitHashedName("vBgParam"),
    InitHashedName("vAttrMaterialColor"),
    InitHashedName("vBgSize"),
    InitHashedName("vNoiseY"),
    InitHashedName("vNoiseXZ"),
    InitHashedName("panelState"),
    InitHashedName("vBlendTexUv0"),
    InitHashedName("vBlendTexUv1"),
    InitHashedName("vBlendTexFlowParam0"),
    InitHashedName("vBlendTexFlowParam1"),
    InitHashedName("tFlowTexture"),
    InitHashedName("tMaskTexture"),
    InitHashedName("tBlendTexture0"),
    InitHashedName("tBlendTexture1"),
    InitHashedName("tBlendTexture2"),
    InitHashedName("tBlendTexture3"),
    InitHashedName("tBlendTexture4"),
    InitHashedName("tBlendTexture5"),
    InitHashedName("tBlendTexture6"),
    InitHashedName("tBlendTexture7"),
    InitHashedName("RippleColor"),
    InitHashedName("RippleBlendRatio"),
    InitHashedName("vColorCorrectParam"),
    InitHashedName("colorTransform"),
    InitHashedName("tAlphaMask"),
    InitHashedName("tNoise"),
    InitHashedName("tOffscreen"),
    InitHashedName("vEffectParameter"),
    InitHashedName("tEffTexture1"),
    InitHashedName("tEffTexture2"),
    InitHashedName("tEffTexture3"),
};

} // namespace

HashedNameTable GetShaderSetNames() {
    return {kShaderSets, std::size(kShaderSets)};
}

HashedNameTable GetParameterGroupNames() {
    return {kParameterGroups, std::size(kParameterGroups)};
}

HashedNameTable GetShaderParameterNames() {
    return {kShaderParameters, std::size(kShaderParameters)};
}

} // namespace Ov::Graphics
