#version 450
// One direction of the Gaussian blur: SampleCount taps, each {offset x, offset y, -, weight}
// with the offsets in texture coordinates.
layout(location = 0) in vec2 vTexCoord;

layout(std140, binding = 1) uniform cbBlur {
    ivec4 SampleCount;
    vec4 SampleOffset[64];
};

layout(binding = 0) uniform sampler2D tSrc;

layout(location = 0) out vec4 outColor;

void main() {
    const int taps = clamp(SampleCount.x, 0, 64);
    vec4 sum = vec4(0.0);
    for (int i = 0; i < taps; ++i)
        sum += texture(tSrc, vTexCoord + SampleOffset[i].xy) * SampleOffset[i].w;
    outColor = sum;
}
