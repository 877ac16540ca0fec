#version 450
// A decal's box: its place on the screen, and the matrix that takes a view-space point into the
// box's own space (the inverse of the view, then of the decal's world matrix).
layout(location = 0) in vec3 in_POSITION0;

layout(std140, binding = 0) uniform cbDecalVolume {
    mat4 mWVP;
    mat4 mWI;
    mat4 mVI;
    vec4 vModifierColor;
};

layout(location = 0) out vec4 vScreenPos;
layout(location = 1) flat out vec4 vColor;
layout(location = 2) flat out mat4 vViewToLocal;

out gl_PerVertex {
    vec4 gl_Position;
};

void main() {
    gl_Position = mWVP * vec4(in_POSITION0, 1.0);
    vScreenPos = gl_Position;
    vColor = vModifierColor;
    vViewToLocal = mWI * mVI;
}
