#version 450
// A movie frame from its two planes: luma on unit 0, the interleaved chroma (U, V) on unit 1,
// studio-range BT.601 as the decoder writes it.
layout(location = 0) in vec2 vTexCoord;

layout(binding = 0) uniform sampler2D tLuma;
layout(binding = 1) uniform sampler2D tChroma;

layout(location = 0) out vec4 outColor;

void main() {
    const float y = 1.164383 * (texture(tLuma, vTexCoord).r - 16.0 / 255.0);
    const vec2 uv = texture(tChroma, vTexCoord).rg - vec2(0.5);
    outColor = vec4(clamp(vec3(y + 1.596027 * uv.y, y - 0.391762 * uv.x - 0.812968 * uv.y, y + 2.017232 * uv.x),
                          0.0, 1.0),
                    1.0);
}
