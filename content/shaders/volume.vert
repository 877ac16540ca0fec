#version 450
// A volume drawn over the geometry buffer: a light's sphere or pyramid, a decal's box, or the
// global lights' quad across the view. The fragment finds its place on the screen from
// vScreenPos and reads the buffer there.
layout(location = 0) in vec3 in_POSITION0;

layout(std140, binding = 0) uniform cbVolume {
    mat4 mWVP;
};

layout(location = 0) out vec4 vScreenPos;

out gl_PerVertex {
    vec4 gl_Position;
};

void main() {
    gl_Position = mWVP * vec4(in_POSITION0, 1.0);
    vScreenPos = gl_Position;
}
