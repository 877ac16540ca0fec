#version 450
// Every text group's fragment stage, by its defines: EMOJI a colour page (else red is the
// glyph's coverage), OUTLINE the outline kind (unit 1) in the vertex colour under the face,
// SHADOW the shadow kind (unit 2, or the face) at the offset under both, MASK the mask texture
// (unit 3) over the mask area, EFFECT the gradation and the emboss. Nothing shows outside the
// glyph's texels; the colour leaves premultiplied by its alpha.
//
// Gradation types: 0 two stops (colours 0 and 1) down the gradation coordinate, 1 four stops
// (0 to 3), 2 eight stops (0 to 7), 3 the four corners (0 top left, 1 top right, 2 bottom left,
// 3 bottom right) over both coordinates. Blends, of the gradation and of the emboss light and
// shade: 0 multiply, 1 replace, 2 add, 3 screen. The emboss reads the glyph's coverage as a
// height field: depth 0 to 2 widens the slope's step, gloss 0 to 3 sharpens the highlight.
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

#ifdef EFFECT
float height(vec2 uv) {
    return shadowCoverage(tex0, uv);
}

vec4 stops(int first, int count, float t) {
    float x = clamp(t, 0.0, 1.0) * float(count - 1);
    int i = min(int(floor(x)), count - 2);
    return mix(fGradationColors[first + i], fGradationColors[first + i + 1], x - float(i));
}

vec4 gradationColor(vec2 c) {
    if (fGradationType == 1) return stops(0, 4, c.y);
    if (fGradationType == 2) return stops(0, 8, c.y);
    if (fGradationType == 3) {
        vec2 k = clamp(c, 0.0, 1.0);
        return mix(mix(fGradationColors[0], fGradationColors[1], k.x), mix(fGradationColors[2], fGradationColors[3], k.x),
                   k.y);
    }
    return stops(0, 2, c.y);
}

vec3 blend(vec3 base, vec3 colour, int mode, float weight) {
    if (mode == 1) return mix(base, colour, weight);
    if (mode == 2) return base + colour * weight;
    if (mode == 3) return mix(base, vec3(1.0) - (vec3(1.0) - base) * (vec3(1.0) - colour), weight);
    return mix(base, base * colour, weight);
}
#endif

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
    if ((fEnableEffect & 1u) != 0u) {
        vec4 g = gradationColor(vGradationCoord);
        faceRgb = blend(faceRgb, g.rgb, fGradationBlend, 1.0);
        face *= g.a;
    }
    if ((fEnableEffect & 2u) != 0u) {
        // The slope of the coverage, lit from the light vector: facing it lights, facing away
        // shades; a flat face is neither.
        vec2 step = fTextureSize * float(min(fEmbossDepth, 2u) + 1u);
        float dx = height(vTexCoord + vec2(step.x, 0.0)) - height(vTexCoord - vec2(step.x, 0.0));
        float dy = height(vTexCoord + vec2(0.0, step.y)) - height(vTexCoord - vec2(0.0, step.y));
        vec3 light = normalize(fEmbossLightVec + vec3(0.0, 0.0, 1e-6));
        vec3 normal = normalize(vec3(-dx, -dy, 0.5));
        float lit = dot(normal, light) - light.z;
        float gloss = float(min(fEmbossGloss, 3u) + 1u);
        if (lit > 0.0)
            faceRgb = blend(faceRgb, fEmbossHighlightColor.rgb, fEmbossHighlightBlend,
                            pow(clamp(lit, 0.0, 1.0), 1.0 / gloss) * fEmbossHighlightColor.a);
        else
            faceRgb = blend(faceRgb, fEmbossShadowColor.rgb, fEmbossShadowBlend,
                            clamp(-lit, 0.0, 1.0) * fEmbossShadowColor.a);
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
