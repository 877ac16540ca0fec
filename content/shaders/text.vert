#version 450
// Glyph quads of the text renderer: the glyph colour times the draw state's vertex colour and
// modifier colour, the page texture's coordinates and the glyph's texel rectangle.
layout(location = 0) in vec3 in_POSITION0;
layout(location = 1) in vec4 in_COLOR0;
layout(location = 2) in vec4 in_COLOR1;
layout(location = 3) in vec4 in_TEXCOORD0;
layout(location = 4) in vec2 in_TEXCOORD1;

layout(std140, binding = 0) uniform cbText {
    mat4 mWVP;
    vec4 vModifierColor2;
    vec4 vModifierAddColor;
    vec2 vShadowOffset;
    vec2 vPadding; // blocks whole vec4s long
};

layout(location = 0) out vec4 vColor;
layout(location = 1) out vec4 vAddColor;
layout(location = 2) out vec2 vTexCoord;
layout(location = 3) out vec4 vTexelRect;
layout(location = 4) out vec2 vShadowCoord;

out gl_PerVertex {
    vec4 gl_Position;
};

void main() {
    gl_Position = mWVP * vec4(in_POSITION0, 1.0);
    vColor = in_COLOR0 * in_COLOR1 * vModifierColor2;
    vAddColor = vModifierAddColor;
    vTexCoord = in_TEXCOORD1;
    vTexelRect = in_TEXCOORD0;
    vShadowCoord = in_TEXCOORD1 - vShadowOffset;
}
