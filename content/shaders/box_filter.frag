#version 450
// The mean of the four texels around each pixel, `vSize` source texels apart.
layout(location = 0) in vec2 vTexCoord;
layout(location = 1) flat in float vSize;

layout(binding = 0) uniform sampler2D tSrc;

layout(location = 0) out vec4 outColor;

void main() {
    const vec2 step = 0.5 * max(vSize, 0.0) / vec2(textureSize(tSrc, 0));
    outColor = 0.25 * (texture(tSrc, vTexCoord + vec2(-step.x, -step.y)) + texture(tSrc, vTexCoord + vec2(step.x, -step.y)) +
                       texture(tSrc, vTexCoord + vec2(-step.x, step.y)) + texture(tSrc, vTexCoord + vec2(step.x, step.y)));
}
