#version 450
// A refracting surface of a model: its place on the screen and its normal in view space.
layout(location = 0) in vec3 in_POSITION0;
layout(location = 5) in vec3 in_NORMAL0;
layout(location = 7) in vec2 in_TEXCOORD0;

layout(std140, binding = 0) uniform cbRefract {
    mat4 mWV;
    mat4 mWVP;
};

layout(location = 0) out vec4 vScreenPos;
layout(location = 1) out vec3 vViewNormal;
layout(location = 2) out vec2 vTexCoord;

out gl_PerVertex {
    vec4 gl_Position;
};

void main() {
    gl_Position = mWVP * vec4(in_POSITION0, 1.0);
    vScreenPos = gl_Position;
    vViewNormal = mat3(mWV) * in_NORMAL0;
    vTexCoord = in_TEXCOORD0;
}
