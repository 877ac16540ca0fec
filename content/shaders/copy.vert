#version 450
// The filters' full-screen quad (the built-in geometry's last entry): its corners in clip space,
// texture coordinate (0, 0) at the top left.
layout(location = 0) in vec3 in_POSITION0;
layout(location = 7) in vec2 in_TEXCOORD0;

layout(location = 0) out vec2 vTexCoord;

out gl_PerVertex {
    vec4 gl_Position;
};

void main() {
    // Row 0 of a texture is the top of its picture, and the device puts the top of clip space
    // on row 0 of the target: the top of the source lands on the top of the destination.
    vTexCoord = in_TEXCOORD0;
    gl_Position = vec4(in_POSITION0.xy, 0.0, 1.0);
}
