#version 450
// A shadow receiver drawn into the screen's shadow term: its place on the screen (mWVP) and in
// the shadow map (mWLVPB for the map's coordinate, mWLVP for the depth the casters wrote).
layout(location = 0) in vec3 in_POSITION0;

layout(std140, binding = 0) uniform cbShadowReceive {
    mat4 mWVP;
    mat4 mWLVP;
    mat4 mWLVPB;
};

layout(location = 0) out vec4 vMapPos;
layout(location = 1) out vec2 vLightDepth;

out gl_PerVertex {
    vec4 gl_Position;
};

void main() {
    const vec4 position = vec4(in_POSITION0, 1.0);
    gl_Position = mWVP * position;
    vMapPos = mWLVPB * position;
    const vec4 light = mWLVP * position;
    vLightDepth = light.zw;
}
