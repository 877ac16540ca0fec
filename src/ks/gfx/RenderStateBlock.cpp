#include "ks/gfx/RenderStateBlock.h"

#include <cstring>

namespace ks::gfx {

void RenderStateBlock::reset(const VertexLayout* defaultLayout) {
    std::memset(this, 0, sizeof *this);
    for (u32 m = 0; m < kMatrixCount; ++m)
        for (u32 i = 0; i < 4; ++i)
            v.matrices[m][i * 5] = 1.0f;
    for (u32 i = 0; i < 4; ++i) {
        v.vModifierColor[i] = 1.0f;
        v.vDiffuseColor[i] = 1.0f;
        v.vViewportAdjustRatio[i] = 1.0f;
        v.vViewportAdjustRatioPrev[i] = 1.0f;
        v.vClipAdjustRatio[i] = 1.0f;
    }
    v.vEmissionColor[3] = 1.0f;
    for (u32 u = 0; u < kTexCoordUnits; ++u) {
        v.vTexCoordScl[u][0] = 1.0f;
        v.vTexCoordScl[u][1] = 1.0f;
    }
    for (u32 r = 0; r < kLightRecords; ++r) {
        v.vDirLights[r][0] = 1.0f;
        v.vPointLights[r][12] = 1.0f; // a slot without a light points along +x
    }
    v.vAtest[0] = 7;
    for (u32 i = 0; i < 8; ++i)
        v.vFogParam[i] = 1.0f;
    v.vDitherParam[1] = 0.001f;
    v.vLitParam[1] = 0.5f;
    v.vLitParam[2] = 0.5f;
    v.vDisplayGamma[0] = 2.2f;
    v.vDisplayGamma[1] = 1.0f / 2.2f;
    vertexLayout = defaultLayout;
}

const char* const kRenderStateBlockGlsl = R"(layout(std140, binding = 12) uniform RenderStateBlock {
    mat4 mMatrices[22];
    vec4 vCameraPos;
    vec4 vModifierColor;
    vec4 vDiffuseColor;
    vec4 vEmissionColor;
    vec4 vAmbientColor;
    vec4 vTimeCount;
    uvec4 uTargetWords;
    vec4 vTexCoordOfsPairs[8];
    vec4 vTexCoordSclPairs[8];
    uvec4 uLightWords;
    vec4 vDirLights[8];
    uvec4 uDirLightSerials;
    vec4 vPointLights[20];
    uvec4 uPointLightSerials;
    uvec4 uAtestWords;
    vec4 vBlendColor;
    vec4 vFogParam[4];
    vec4 vViewOfs;
    vec4 vDitherParam;
    vec4 vLitParam;
    vec4 vShadowParam;
    vec4 vJitter;
    vec4 vResolutionInfo;
    vec4 vResolutionInfo2;
    vec4 vDisplayGamma;
    vec4 vMorphWeights;
    vec4 vViewportAdjustRatio;
    vec4 vViewportAdjustRatioPrev;
    vec4 vClipAdjustRatio;
    vec4 vColorCorrectParam[2];
};
)";

} // namespace ks::gfx
