#version 450
// The map background's mesh as a shadow caster: its place in the shadow pass's light camera
// (mWVP: the pass hands its whole light matrix as the projection) and that depth for the map.
layout(location = 0) in vec3 in_POSITION0;
layout(location = 7) in vec2 in_TEXCOORD0;

layout(std140, binding = 0) uniform cbKesto {
    mat4 mWVP;
};

layout(location = 0) out vec2 vTexCoord;
layout(location = 1) out vec2 vDepth;

out gl_PerVertex {
    vec4 gl_Position;
};

void main() {
    gl_Position = mWVP * vec4(in_POSITION0, 1.0);
    vTexCoord = in_TEXCOORD0;
    vDepth = gl_Position.zw;
}
