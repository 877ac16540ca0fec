#version 450
// The layout work set's passes over one source: a downsample (the linear filter averages the
// texels a half-size pixel covers), one axis of a Gaussian of vGrausParam.x (GAUSS_X or
// GAUSS_Y), or an alpha smooth-step between vSmoothStep.x and .y (SMOOTHSTEP). The filters'
// targets are single-channel: coverage is read from and written to red.
layout(location = 0) in vec2 vTexCoord;

layout(binding = 0) uniform sampler2D tSrc;

layout(std140, binding = 1) uniform cbWorkFilter {
    vec4 rcpFrame;    // one output pixel, in texture coordinates of the source
    vec4 vGrausParam; // strength
    vec4 vSmoothStep; // low and high edge
};

layout(location = 0) out vec4 outColor;

void main() {
#if defined(GAUSS_X) || defined(GAUSS_Y)
#ifdef GAUSS_X
    const vec2 dir = vec2(rcpFrame.x, 0.0);
#else
    const vec2 dir = vec2(0.0, rcpFrame.y);
#endif
    // Sigma in output pixels; taps out to three sigmas, at most 24 each side.
    const float sigma = max(vGrausParam.x * 0.4, 0.5);
    const int n = min(int(ceil(sigma * 3.0)), 24);
    float sum = 0.0, total = 0.0;
    for (int i = -n; i <= n; ++i) {
        const float w = exp(-float(i * i) / (2.0 * sigma * sigma));
        sum += w * texture(tSrc, vTexCoord + dir * float(i)).r;
        total += w;
    }
    outColor = vec4(sum / total);
#elif defined(SMOOTHSTEP)
    const float a = texture(tSrc, vTexCoord).r;
    outColor = vec4(smoothstep(vSmoothStep.x, max(vSmoothStep.y, vSmoothStep.x + 1e-4), a));
#elif defined(ALPHA_SOURCE)
    // A colour source (the text caches): its coverage is its alpha.
    outColor = vec4(texture(tSrc, vTexCoord).a);
#else
    outColor = vec4(texture(tSrc, vTexCoord).r);
#endif
}
