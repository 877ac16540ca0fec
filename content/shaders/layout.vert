#version 450
// Layout vertices: position, colour, and the texture coordinate with the vertex's place in its
// drawable's rectangle. The colour is the vertex colour times the pane's modifier colour.
layout(location = 0) in vec3 in_POSITION0;
layout(location = 6) in vec4 in_COLOR0;
layout(location = 7) in vec4 in_TEXCOORD0;

layout(std140, binding = 0) uniform cbGeometry {
    mat4 mWVP;
    vec4 vModifierColor;
};

layout(location = 0) out vec4 vColor;
layout(location = 1) out vec2 vTexCoord;

out gl_PerVertex {
    vec4 gl_Position;
};

void main() {
    // The engine's matrices are row-major for row vectors: as GLSL columns they apply from the left.
    gl_Position = mWVP * vec4(in_POSITION0, 1.0);
    vColor = in_COLOR0 * vModifierColor;
    vTexCoord = in_TEXCOORD0.xy;
}
