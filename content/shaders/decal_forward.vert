#version 450
// A decal drawn forward: the unit box of its axis kind, stretched to the decal's half extents and
// placed by the batch's matrix.
layout(location = 0) in vec3 in_POSITION0;

layout(std140, binding = 0) uniform cbDecal {
    mat4 mWVP;
    vec4 vModifierColor;
};

layout(location = 0) out vec4 vColor;

out gl_PerVertex {
    vec4 gl_Position;
};

void main() {
    gl_Position = mWVP * vec4(in_POSITION0, 1.0);
    vColor = vModifierColor;
}
