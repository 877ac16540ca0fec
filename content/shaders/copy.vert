#version 450
// A full-screen triangle for the copy filter: no vertex data.
layout(location = 0) out vec2 vTexCoord;

out gl_PerVertex {
    vec4 gl_Position;
};

void main() {
    const vec2 corner = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2);
    // Row 0 of a texture is the top of its picture, and the device puts the top of clip space
    // on row 0 of the target: the top of the source lands on the top of the destination.
    vTexCoord = vec2(corner.x, 1.0 - corner.y);
    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
