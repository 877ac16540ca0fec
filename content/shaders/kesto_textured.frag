#version 450
// Textured primitives sample unit 1; unit 0 is the paletted programs' index texture.
layout(location = 0) in vec4 vColor;
layout(location = 1) in vec2 vTexCoord;

layout(binding = 1) uniform sampler2D tColorTexture;

layout(location = 0) out vec4 outColor;

void main() {
    outColor = texture(tColorTexture, vTexCoord) * vColor;
}
