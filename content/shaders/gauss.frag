#version 450
// One axis of a Gaussian over a colour source (GAUSS_X or GAUSS_Y): sigma vGaussParam.x in
// source texels, the taps out to three sigmas, or five each side with TAPS_5.
layout(location = 0) in vec2 vTexCoord;

layout(binding = 0) uniform sampler2D tSrc;

layout(std140, binding = 1) uniform cbGauss {
    vec4 vGaussParam; // x sigma, y strength (1 keeps the blur, 0 the source)
};
#pragma initial vGaussParam 1 1 0 0

layout(location = 0) out vec4 outColor;

void main() {
    const vec2 texel = 1.0 / vec2(textureSize(tSrc, 0));
#ifdef GAUSS_X
    const vec2 dir = vec2(texel.x, 0.0);
#else
    const vec2 dir = vec2(0.0, texel.y);
#endif
    const float sigma = max(vGaussParam.x, 0.5);
#ifdef TAPS_5
    const int n = 5;
#else
    const int n = min(int(ceil(sigma * 3.0)), 24);
#endif
    vec4 sum = vec4(0.0);
    float total = 0.0;
    for (int i = -n; i <= n; ++i) {
        const float w = exp(-float(i * i) / (2.0 * sigma * sigma));
        sum += w * texture(tSrc, vTexCoord + dir * float(i));
        total += w;
    }
    outColor = mix(texture(tSrc, vTexCoord), sum / total, clamp(vGaussParam.y, 0.0, 1.0));
}
