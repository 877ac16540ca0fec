#version 450
// An image's blurred copy: its coverage averaged with Gaussian weights over vEffectParam.z
// texels, made denser by vEffectParam.w (0 leaves it as it is), in the blur colour. Texels
// outside the image's part of its texture count as clear.
layout(location = 0) in vec2 vTexCoord;

layout(binding = 0) uniform sampler2D tSrc;

layout(std140, binding = 1) uniform cbImageEffect {
    vec4 vEffectColor;
    vec4 vEffectRegion; // u0, v0, u1, v1 of the image
    vec4 vEffectArea;   // u0, v0, u1, v1 the target covers: the image and its margin
    vec4 vEffectParam;  // texel size x and y, radius in texels, density
};

layout(location = 0) out vec4 outColor;

float coverage(vec2 uv) {
    if (any(lessThan(uv, vEffectRegion.xy)) || any(greaterThan(uv, vEffectRegion.zw))) return 0.0;
    return texture(tSrc, uv).a;
}

void main() {
    const vec2 uv = mix(vEffectArea.xy, vEffectArea.zw, vTexCoord);
    const float radius = vEffectParam.z;
    float a = coverage(uv);
    if (radius > 0.0) {
        // At most 9 x 9 taps spread over the radius.
        const int n = min(int(ceil(radius)), 4);
        const float step = radius / float(n);
        const float sigma = max(radius * 0.5, 0.5);
        float sum = 0.0, total = 0.0;
        for (int y = -n; y <= n; ++y)
            for (int x = -n; x <= n; ++x) {
                const vec2 o = vec2(x, y) * step;
                const float w = exp(-dot(o, o) / (2.0 * sigma * sigma));
                sum += w * coverage(uv + o * vEffectParam.xy);
                total += w;
            }
        a = sum / total;
    }
    a = min(a * (1.0 + vEffectParam.w), 1.0);
    outColor = vec4(vEffectColor.rgb, vEffectColor.a * a);
}
