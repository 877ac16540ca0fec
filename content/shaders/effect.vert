#version 450
// The back-end's primitive vertex (as kesto.vert) for the screen distortion, which also hands on
// its clip position: the quad may draw into the distortion layer, a smaller target than the
// screen copy it samples, so the pixel's place on the screen comes from the position, not from
// the target's pixel coordinates.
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
};

layout(location = 0) out vec4 vColor;
layout(location = 1) out vec2 vTexCoord;
layout(location = 2) out vec4 vClip;

out gl_PerVertex {
    vec4 gl_Position;
};

void main() {
    gl_Position = mWVP * vec4(in_POSITION0, 1.0);
    vColor = in_COLOR0 * Color;
    vTexCoord = (TextureMatrix * vec4(in_TEXCOORD0, 0.0, 1.0)).xy;
    vClip = gl_Position;
}
