#version 450
// The ripple over a rectangle of the picture (unit 0, read pixel for pixel where it is drawn):
// the pattern's alpha over the rectangle (unit 1) blends RippleColor in by RippleBlendRatio.x.
layout(location = 0) in vec2 vTexCoord;

layout(std140, binding = 1) uniform cbRipple {
    vec4 RippleColor;
    vec4 RippleBlendRatio;
};

layout(binding = 0) uniform sampler2D tSrc;
layout(binding = 1) uniform sampler2D tPattern;

layout(location = 0) out vec4 outColor;

void main() {
    const vec4 picture = texture(tSrc, gl_FragCoord.xy / vec2(textureSize(tSrc, 0)));
    const float amount = clamp(texture(tPattern, vTexCoord).a * RippleBlendRatio.x, 0.0, 1.0);
    outColor = vec4(mix(picture.rgb, RippleColor.rgb, amount * RippleColor.a), picture.a);
}
