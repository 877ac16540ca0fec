#version 450
// A named shader no draw reads yet: its source as it stands.
layout(location = 0) in vec2 vTexCoord;

layout(binding = 0) uniform sampler2D tSrc;

layout(location = 0) out vec4 outColor;

void main() {
    outColor = texture(tSrc, vTexCoord);
}
