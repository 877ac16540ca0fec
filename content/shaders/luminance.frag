#version 450
// The source's luminance (Rec. 709 weights); DIFF the difference from the previous frame's
// (unit 1), DIFF_ALT its absolute value, both scaled by vLumParam.x.
layout(location = 0) in vec2 vTexCoord;

layout(binding = 0) uniform sampler2D tSrc;
#if defined(DIFF) || defined(DIFF_ALT)
layout(binding = 1) uniform sampler2D tPrev;
#endif

layout(std140, binding = 1) uniform cbLuminance {
    vec4 vLumParam;
};

layout(location = 0) out vec4 outColor;

float luma(vec3 c) {
    return dot(c, vec3(0.2126, 0.7152, 0.0722));
}

void main() {
    float l = luma(texture(tSrc, vTexCoord).rgb);
#if defined(DIFF)
    l = (l - texture(tPrev, vTexCoord).r) * vLumParam.x;
#elif defined(DIFF_ALT)
    l = abs(l - texture(tPrev, vTexCoord).r) * vLumParam.x;
#endif
    outColor = vec4(l, l, l, 1.0);
}
