#version 450
// Menu chip sprites with indexed texels: one vertex is {u, v, packed colour, x, y, 0}.
layout(location = 0) in vec2 in_TEXCOORD0;
layout(location = 1) in vec4 in_COLOR0;
layout(location = 2) in vec3 in_POSITION0;

layout(std140, binding = 0) uniform cbMenuSprite {
    mat4 mWVP;
};

layout(location = 0) out vec4 vColor;
layout(location = 1) out vec2 vTexCoord;

out gl_PerVertex {
    vec4 gl_Position;
};

void main() {
    gl_Position = vec4(in_POSITION0, 1.0) * mWVP;
    vColor = in_COLOR0;
    vTexCoord = in_TEXCOORD0;
}
