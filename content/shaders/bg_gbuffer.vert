#version 450
// The map background's meshes into the geometry buffer: the primitive's place (mWVP), its colour
// times "Color", its texture coordinates through "TextureMatrix", its view-space place (mWV) for
// the face's normal, and its clip place for the screen pass's shadow term.
layout(location = 0) in vec3 in_POSITION0;
layout(location = 6) in vec4 in_COLOR0;
layout(location = 7) in vec2 in_TEXCOORD0;

layout(std140, binding = 0) uniform cbKesto {
    mat4 mWVP;
    mat4 TextureMatrix;
    vec4 Color;
    vec4 BlendColor;
    ivec4 RenderState;
    vec4 TextureSize;
    mat4 mWV;
};

layout(location = 0) out vec4 vColor;
layout(location = 1) out vec2 vTexCoord;
layout(location = 2) out vec3 vViewPos;
layout(location = 3) out vec4 vScreenPos;

out gl_PerVertex {
    vec4 gl_Position;
};

void main() {
    gl_Position = mWVP * vec4(in_POSITION0, 1.0);
    vColor = in_COLOR0 * Color;
    vTexCoord = (TextureMatrix * vec4(in_TEXCOORD0, 0.0, 1.0)).xy;
    vViewPos = (mWV * vec4(in_POSITION0, 1.0)).xyz;
    vScreenPos = gl_Position;
}
