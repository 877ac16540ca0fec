#version 450
// An image's outline: the largest coverage of the image within vEffectParam.z texels of each
// pixel, in the outline colour. Texels outside the image's part of its texture count as clear,
// so the outline also runs round the image's edges into the margin around it.
layout(location = 0) in vec2 vTexCoord;

layout(binding = 0) uniform sampler2D tSrc;

layout(std140, binding = 1) uniform cbImageEffect {
    vec4 vEffectColor;
    vec4 vEffectRegion; // u0, v0, u1, v1 of the image
    vec4 vEffectArea;   // u0, v0, u1, v1 the target covers: the image and its margin
    vec4 vEffectParam;  // texel size x and y, width in texels, unused
};

layout(location = 0) out vec4 outColor;

float coverage(vec2 uv) {
    if (any(lessThan(uv, vEffectRegion.xy)) || any(greaterThan(uv, vEffectRegion.zw))) return 0.0;
    return texture(tSrc, uv).a;
}

void main() {
    const vec2 uv = mix(vEffectArea.xy, vEffectArea.zw, vTexCoord);
    const float width = vEffectParam.z;
    float a = 0.0;
    if (width > 0.0) {
        // Sixteen directions on rings one texel apart out to the width.
        const int rings = int(ceil(width));
        for (int r = 1; r <= rings; ++r) {
            const float d = min(float(r), width);
            for (int i = 0; i < 16; ++i) {
                const float t = float(i) * 0.39269908;
                a = max(a, coverage(uv + vec2(cos(t), sin(t)) * d * vEffectParam.xy));
            }
        }
    }
    outColor = vec4(vEffectColor.rgb, vEffectColor.a * a);
}
