#version 450
// The reduced translucency put back at full size. The reduced target (unit 0, colour
// premultiplied by coverage) is read where its half-size depth (unit 2) agrees with the full
// depth (unit 1); at an edge, where they differ by more than vReduceParam.x of the view depth,
// the nearest of the four reduced texels in depth is taken instead of the blend. DIFF writes the
// edge mask alone (1 where the reduced picture cannot be trusted), for a full-size pass there.
layout(location = 0) in vec2 vTexCoord;

#ifndef DIFF
layout(binding = 0) uniform sampler2D tSrc;
#endif
layout(binding = 69) uniform sampler2D tGBufferDepthMap;
layout(binding = 70) uniform sampler2D tGBufferDepthMapDs;

layout(std140, binding = 1) uniform cbReduce {
    vec4 vReduceParam; // x: the relative depth difference of an edge
    vec4 vCamParam;    // x near, y far (the depth maps' lens)
};
#pragma initial vReduceParam 0.05 0 0 0
#pragma initial vCamParam 0.1 1000 0 0

layout(location = 0) out vec4 outColor;

float viewDepth(float d) {
    const float n = vCamParam.x, f = vCamParam.y;
    return n * f / (f - d * (f - n));
}

void main() {
    const float full = viewDepth(texture(tGBufferDepthMap, vTexCoord).r);
    const vec2 texel = 1.0 / vec2(textureSize(tGBufferDepthMapDs, 0));
    const vec2 base = (floor(vTexCoord / texel - 0.5) + 0.5) * texel;
    float worst = 0.0, best = 1e30;
    vec2 nearest = base;
    for (int i = 0; i < 4; ++i) {
        const vec2 at = base + vec2(i & 1, i >> 1) * texel;
        const float diff = abs(viewDepth(texture(tGBufferDepthMapDs, at).r) - full);
        worst = max(worst, diff);
        if (diff < best) {
            best = diff;
            nearest = at;
        }
    }
    const bool edge = worst > vReduceParam.x * full;
#ifdef DIFF
    outColor = vec4(edge ? 1.0 : 0.0);
#else
    outColor = texture(tSrc, edge ? nearest : vTexCoord);
#endif
}
