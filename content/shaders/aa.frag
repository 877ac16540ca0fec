#version 450
// Edge smoothing over the frame (unit 0), by luma.
// FXAA: where the local contrast exceeds vAaParam.x, the pixel is blended along the edge (across
// its steepest luma gradient) from two taps; FXAA_PC searches the edge's end up to eight texels
// each way and blends by how near the pixel is to it.
// SMAA_EDGE: the edges of each pixel's left and top sides (red, green) by the threshold x.
// SMAA_WEIGHT: from the edge texture (unit 0) the blend weights of each side: the length of the
// edge run through the pixel (up to y texels each way), nearer the run's ends blending more.
// SMAA_BLEND: the frame (unit 1) blended with its neighbours by the weights (unit 0) times z.
layout(location = 0) in vec2 vTexCoord;

layout(binding = 0) uniform sampler2D tSrc;
#ifdef SMAA_BLEND
layout(binding = 1) uniform sampler2D tFrame;
#endif

layout(std140, binding = 1) uniform cbAa {
    vec4 vAaParam; // x: the contrast threshold, y: the longest edge run searched, z: the blend's strength
};
#pragma initial vAaParam 0.1 8 1 0

layout(location = 0) out vec4 outColor;

float luma(vec2 uv) {
    return dot(texture(tSrc, uv).rgb, vec3(0.299, 0.587, 0.114));
}

void main() {
    const vec2 texel = 1.0 / vec2(textureSize(tSrc, 0));
#if defined(FXAA) || defined(FXAA_PC)
    const float c = luma(vTexCoord);
    const float n = luma(vTexCoord + vec2(0.0, -texel.y)), s = luma(vTexCoord + vec2(0.0, texel.y));
    const float w = luma(vTexCoord + vec2(-texel.x, 0.0)), e = luma(vTexCoord + vec2(texel.x, 0.0));
    const float range = max(c, max(max(n, s), max(w, e))) - min(c, min(min(n, s), min(w, e)));
    const vec4 src = texture(tSrc, vTexCoord);
    if (range < vAaParam.x) {
        outColor = src;
        return;
    }
    // A horizontal edge (luma changes along y) is blended along x, and the other way round.
    const bool horizontal = abs(n + s - 2.0 * c) >= abs(w + e - 2.0 * c);
    const vec2 along = horizontal ? vec2(texel.x, 0.0) : vec2(0.0, texel.y);
    const vec2 across = horizontal ? vec2(0.0, abs(n - c) > abs(s - c) ? -texel.y : texel.y)
                                   : vec2(abs(w - c) > abs(e - c) ? -texel.x : texel.x, 0.0);
#ifdef FXAA_PC
    const float edgeLuma = (c + luma(vTexCoord + across)) * 0.5;
    int toNeg = 8, toPos = 8;
    for (int i = 1; i <= 8; ++i)
        if (toNeg == 8 && abs(luma(vTexCoord + across * 0.5 - along * float(i)) - edgeLuma) > range * 0.25) toNeg = i;
    for (int i = 1; i <= 8; ++i)
        if (toPos == 8 && abs(luma(vTexCoord + across * 0.5 + along * float(i)) - edgeLuma) > range * 0.25) toPos = i;
    const float blend = 0.5 - float(min(toNeg, toPos)) / float(toNeg + toPos);
    outColor = mix(src, texture(tSrc, vTexCoord + across), max(blend, 0.0));
#else
    outColor = (src + texture(tSrc, vTexCoord + across * 0.5 + along * 0.5) +
                texture(tSrc, vTexCoord + across * 0.5 - along * 0.5)) / 3.0;
#endif
#elif defined(SMAA_EDGE)
    const float c = luma(vTexCoord);
    const vec2 d = abs(vec2(c) - vec2(luma(vTexCoord - vec2(texel.x, 0.0)), luma(vTexCoord - vec2(0.0, texel.y))));
    const vec2 edges = step(vec2(vAaParam.x), d);
    if (edges.x + edges.y == 0.0) discard;
    outColor = vec4(edges, 0.0, 1.0);
#elif defined(SMAA_WEIGHT)
    // Red: the left side's edge (a vertical run), green: the top side's (a horizontal run).
    const vec2 e = texture(tSrc, vTexCoord).rg;
    vec4 weights = vec4(0.0);
    for (int axis = 0; axis < 2; ++axis) {
        if (e[axis] == 0.0) continue;
        const vec2 step1 = axis == 0 ? vec2(0.0, texel.y) : vec2(texel.x, 0.0);
        const int most = clamp(int(vAaParam.y), 1, 32);
        int before = 0, after = 0;
        for (int i = 1; i <= most && texture(tSrc, vTexCoord - step1 * float(i))[axis] > 0.0; ++i) before = i;
        for (int i = 1; i <= most && texture(tSrc, vTexCoord + step1 * float(i))[axis] > 0.0; ++i) after = i;
        const float length1 = float(before + after + 1);
        const float w = 0.5 * (1.0 - abs(float(before) - float(after)) / length1);
        weights[axis] = w;
    }
    outColor = weights;
#elif defined(SMAA_BLEND)
    const vec4 w = texture(tSrc, vTexCoord) * clamp(vAaParam.z, 0.0, 1.0);
    const vec4 src = texture(tFrame, vTexCoord);
    const vec4 left = texture(tFrame, vTexCoord - vec2(texel.x, 0.0));
    const vec4 up = texture(tFrame, vTexCoord - vec2(0.0, texel.y));
    outColor = src * (1.0 - w.r - w.g) + left * w.r + up * w.g;
#else
#error "aa.frag: no mode defined"
#endif
}
