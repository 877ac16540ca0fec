#version 450
// Glyph quads of the text renderer. One source for every text group: EFFECT adds the gradation
// coordinate. The vertex colour is the outline colour; the face takes the glyph colour times
// the modifier colour.
layout(location = 0) in vec3 in_POSITION0;
layout(location = 1) in vec4 in_COLOR0;
layout(location = 2) in vec4 in_COLOR1;
layout(location = 3) in vec4 in_TEXCOORD0;
layout(location = 4) in vec2 in_TEXCOORD1;
#ifdef EFFECT
layout(location = 5) in vec2 in_TEXCOORD2;
#endif

layout(std140, binding = 0) uniform cbText {
    mat4 mWVP;
    vec4 vModifierColor2;
    vec4 vModifierAddColor;
    vec2 vShadowOffset;
#ifdef EFFECT
    vec2 vGradationRatio;
    float vGradationRotate;
    float vPadding[3]; // blocks whole vec4s long
#else
    vec2 vPadding;
#endif
};

layout(location = 0) out vec4 vColor;
layout(location = 1) out vec4 vAddColor;
layout(location = 2) out vec2 vTexCoord;
layout(location = 3) out vec4 vTexelRect;
layout(location = 4) out vec2 vShadowCoord;
layout(location = 5) out vec4 vOutlineColor;
layout(location = 6) out vec2 vPixel;
layout(location = 7) out vec2 vGradationCoord;

out gl_PerVertex {
    vec4 gl_Position;
};

void main() {
    gl_Position = mWVP * vec4(in_POSITION0, 1.0);
    vColor = in_COLOR0 * vModifierColor2;
    // The outline fades with the glyph and the modifier alpha.
    vOutlineColor = vec4(in_COLOR1.rgb, in_COLOR1.a * in_COLOR0.a * vModifierColor2.a);
    vAddColor = vModifierAddColor;
    vTexCoord = in_TEXCOORD1;
    vTexelRect = in_TEXCOORD0;
    vShadowCoord = in_TEXCOORD1 - vShadowOffset;
    vPixel = in_POSITION0.xy;
#ifdef EFFECT
    // The gradation turns about the middle of its box and stretches by its ratio.
    vec2 c = in_TEXCOORD2 - vec2(0.5);
    float cs = cos(vGradationRotate), sn = sin(vGradationRotate);
    c = vec2(cs * c.x - sn * c.y, sn * c.x + cs * c.y);
    vGradationCoord = c * vGradationRatio + vec2(0.5);
#else
    vGradationCoord = vec2(0.0);
#endif
}
