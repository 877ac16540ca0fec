#version 450
// Untextured geometry in one colour, modulated by the vertex colour.
layout(location = 0) in vec3 in_POSITION0;
layout(location = 1) in vec4 in_COLOR0;

layout(std140, binding = 0) uniform cbSolid {
    mat4 mWVP;
    vec4 vModifierColor;
};

layout(location = 0) out vec4 vColor;

out gl_PerVertex {
    vec4 gl_Position;
};

void main() {
    gl_Position = vec4(in_POSITION0, 1.0) * mWVP;
    vColor = in_COLOR0 * vModifierColor;
}
