#version 450
// Window frames: the layout vertex, with the texture coordinate also mapped onto the whole
// frame (0-1 over the frame sprite's UV rectangle) for the base and blend layers.
layout(location = 0) in vec3 in_POSITION0;
layout(location = 6) in vec4 in_COLOR0;
layout(location = 7) in vec4 in_TEXCOORD0;

layout(std140, binding = 0) uniform cbGeometry {
    mat4 mWVP;
    vec4 vModifierColor;
};

// [0].xy frame size, [1].xy base layer sub-rectangle, [1].w base mode, [2].xy minus the frame's
// UV origin, [2].zw one over its UV size, [3].y and [3].w blend modes.
layout(std140, binding = 2) uniform cbWindow {
    vec4 vFnd[4];
};

layout(location = 0) out vec4 vColor;
layout(location = 1) out vec2 vTexCoord;
layout(location = 2) out vec2 vFrameCoord;

out gl_PerVertex {
    vec4 gl_Position;
};

void main() {
    gl_Position = mWVP * vec4(in_POSITION0, 1.0);
    vColor = in_COLOR0 * vModifierColor;
    vTexCoord = in_TEXCOORD0.xy;
    vFrameCoord = (in_TEXCOORD0.xy + vFnd[2].xy) * vFnd[2].zw;
}
