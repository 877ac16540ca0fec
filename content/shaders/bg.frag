#version 450
// The map background's meshes and panels: texture unit 1 tinted by the vertex colour; the
// vertex alpha holds the ground height, not a coverage.
layout(location = 0) in vec4 vColor;
layout(location = 1) in vec2 vTexCoord;

layout(binding = 1) uniform sampler2D tColorTexture;

layout(location = 0) out vec4 outColor;

void main() {
    vec4 t = texture(tColorTexture, vTexCoord);
    outColor = vec4(t.rgb * vColor.rgb, t.a);
}
