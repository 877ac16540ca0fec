#version 450
// The ripple over the picture (unit 0): the pattern's alpha (unit 1) blends RippleColor in by
// RippleBlendRatio.x.
layout(location = 0) in vec2 vTexCoord;

layout(std140, binding = 1) uniform cbRipple {
    vec4 RippleColor;
    vec4 RippleBlendRatio;
};

layout(binding = 0) uniform sampler2D tSrc;
layout(binding = 1) uniform sampler2D tPattern;

layout(location = 0) out vec4 outColor;

void main() {
    const vec4 picture = texture(tSrc, vTexCoord);
    const float amount = clamp(texture(tPattern, vTexCoord).a * RippleBlendRatio.x, 0.0, 1.0);
    outColor = vec4(mix(picture.rgb, RippleColor.rgb, amount * RippleColor.a), picture.a);
}
