#version 450
// A named shader no draw reads yet: the full-screen quad with its texture coordinate.
layout(location = 0) in vec3 in_POSITION0;
layout(location = 7) in vec2 in_TEXCOORD0;

layout(location = 0) out vec2 vTexCoord;

out gl_PerVertex {
    vec4 gl_Position;
};

void main() {
    vTexCoord = in_TEXCOORD0;
    gl_Position = vec4(in_POSITION0, 1.0);
}
