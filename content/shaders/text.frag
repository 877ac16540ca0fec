#version 450
// Every text group's fragment stage, by its defines: EMOJI a colour page (else red is the
// glyph's coverage), OUTLINE the outline kind (unit 1) in the vertex colour under the face,
// SHADOW the shadow kind (unit 2, or the face) at the offset under both, MASK the mask texture
// (unit 3) over the mask area, EFFECT the gradation colours. Nothing shows outside the glyph's
// texels; the colour leaves premultiplied by its alpha.
layout(location = 0) in vec4 vColor;
layout(location = 1) in vec4 vAddColor;
layout(location = 2) in vec2 vTexCoord;
layout(location = 3) in vec4 vTexelRect;
layout(location = 4) in vec2 vShadowCoord;
layout(location = 5) in vec4 vOutlineColor;
layout(location = 6) in vec2 vPixel;
layout(location = 7) in vec2 vGradationCoord;

layout(binding = 0) uniform sampler2D tex0;
#ifdef OUTLINE
layout(binding = 1) uniform sampler2D tex1;
#endif
#ifdef SHADOW
layout(binding = 2) uniform sampler2D tex2;
#endif
#ifdef MASK
layout(binding = 3) uniform sampler2D tex3;
#endif

#if defined(OUTLINE) || defined(SHADOW) || defined(MASK) || defined(EFFECT)
layout(std140, binding = 1) uniform cbTextEffect {
#ifdef SHADOW
    vec4 fShadowColor;
    vec2 fShadowBorder;
#endif
#ifdef OUTLINE
    vec2 fOutlineBorder;
#endif
#if defined(SHADOW) != defined(OUTLINE)
    vec2 fPadding; // blocks whole vec4s long
#endif
#ifdef MASK
    vec4 fMaskArea; // x, y, width, height in the text's pixels
    vec2 fMaskBorder;
    float fMaskInverse; // -1: the mask's inverse
    float fMaskAddAlpha;
#endif
#ifdef EFFECT
    vec4 fGradationColors[8];
    vec3 fEmbossLightVec;
    uint fEnableEffect; // bit 0 gradation, bit 1 emboss
    vec4 fEmbossHighlightColor;
    vec4 fEmbossShadowColor;
    vec2 fTextureSize;
    int fGradationBlend;
    int fGradationType;
    int fEmbossHighlightBlend;
    int fEmbossShadowBlend;
    uint fEmbossDepth;
    uint fEmbossGloss;
#endif
};
#endif

layout(location = 0) out vec4 outColor;

bool inside(vec2 uv) {
    return uv.x >= vTexelRect.x && uv.y >= vTexelRect.y && uv.x <= vTexelRect.z && uv.y <= vTexelRect.w;
}

// Coverage at uv: red of an 8-bit kind. A colour page has no shadow kind of its own, so its
// shadow is read from the face by alpha.
float coverage(sampler2D t, vec2 uv) {
    return inside(uv) ? texture(t, uv).r : 0.0;
}

float shadowCoverage(sampler2D t, vec2 uv) {
    if (!inside(uv)) return 0.0;
#ifdef EMOJI
    return texture(t, uv).a;
#else
    return texture(t, uv).r;
#endif
}

void main() {
#ifdef EMOJI
    vec4 texel = inside(vTexCoord) ? texture(tex0, vTexCoord) : vec4(0.0);
    vec3 faceRgb = texel.rgb * vColor.rgb;
    float face = texel.a;
#else
    vec3 faceRgb = vColor.rgb;
    float face = coverage(tex0, vTexCoord);
#endif
#ifdef EFFECT
    // Gradation: from the first colour at the top of the gradation coordinate to the second at
    // its bottom.
    if ((fEnableEffect & 1u) != 0u) {
        vec4 g = mix(fGradationColors[0], fGradationColors[1], clamp(vGradationCoord.y, 0.0, 1.0));
        faceRgb *= g.rgb;
        face *= g.a;
    }
#endif
    faceRgb += vAddColor.rgb;
    float a = face * vColor.a;
    // Layers from the top: face, outline, shadow; each one "over" the ones below.
    vec3 rgb = faceRgb * a;
    float alpha = a;
#ifdef OUTLINE
    float outline = smoothstep(fOutlineBorder.x, fOutlineBorder.y, coverage(tex1, vTexCoord)) * vOutlineColor.a;
    rgb += vOutlineColor.rgb * outline * (1.0 - alpha);
    alpha += outline * (1.0 - alpha);
#endif
#ifdef SHADOW
    float shadow = smoothstep(fShadowBorder.x, fShadowBorder.y, shadowCoverage(tex2, vShadowCoord)) * fShadowColor.a;
    rgb += fShadowColor.rgb * shadow * (1.0 - alpha);
    alpha += shadow * (1.0 - alpha);
#endif
#ifdef MASK
    vec2 m = (vPixel - fMaskArea.xy) / max(fMaskArea.zw, vec2(1e-6));
    float mask = 0.0;
    if (m.x >= 0.0 && m.y >= 0.0 && m.x <= 1.0 && m.y <= 1.0)
        mask = smoothstep(fMaskBorder.x, fMaskBorder.y, texture(tex3, m).r);
    if (fMaskInverse < 0.0) mask = 1.0 - mask;
    float keep = clamp(mask + fMaskAddAlpha, 0.0, 1.0);
    rgb *= keep;
    alpha *= keep;
#endif
    outColor = vec4(rgb, alpha);
}
