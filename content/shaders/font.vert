#version 450
// Engine font glyph quads: standard vertices in the font's pixels, coloured per glyph. OUTLINE
// passes the request's outline colour on to the outline program.
layout(location = 0) in vec3 in_POSITION0;
layout(location = 6) in vec4 in_COLOR0;
layout(location = 7) in vec2 in_TEXCOORD0;

layout(std140, binding = 0) uniform cbFont {
    mat4 mWVP;
#ifdef OUTLINE
    vec4 vOutlineColor;
#endif
};

layout(location = 0) out vec4 vColor;
layout(location = 1) out vec2 vTexCoord;
layout(location = 2) out vec4 vOutline;

out gl_PerVertex {
    vec4 gl_Position;
};

void main() {
    gl_Position = mWVP * vec4(in_POSITION0, 1.0);
    vColor = in_COLOR0;
    vTexCoord = in_TEXCOORD0;
#ifdef OUTLINE
    vOutline = vOutlineColor;
#else
    vOutline = vec4(0.0);
#endif
}
