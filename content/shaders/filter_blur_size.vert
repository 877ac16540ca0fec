#version 450
// The box filter's full-screen triangle: no vertex data; the blur size (in source texels)
// (x) is read here and handed on.
layout(std140, binding = 0) uniform cbBoxFilter {
    vec4 vBlurSize;
};

layout(location = 0) out vec2 vTexCoord;
layout(location = 1) flat out float vSize;

out gl_PerVertex {
    vec4 gl_Position;
};

void main() {
    const vec2 corner = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2);
    vTexCoord = vec2(corner.x, 1.0 - corner.y);
    vSize = vBlurSize.x;
    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
