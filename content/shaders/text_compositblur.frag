#version 450
// A text's blurred coverage (red of a half-size target) put back in the vertex colour. The
// coverage is shaped between the two borders, scaled by vMaskAlpha.x (a glow is made denser),
// and read only inside the text's own cell, vMaskRect, moved by vMaskOffset.
layout(location = 0) in vec4 vColor;
layout(location = 1) in vec2 vTexCoord;

layout(binding = 0) uniform sampler2D tex0;

layout(std140, binding = 1) uniform cbTextCompositBlur {
    vec4 vAlphaBorder;
    vec4 vMaskAlpha;
    vec4 vMaskOffset;
    vec4 vMaskRect;
};

layout(location = 0) out vec4 outColor;

void main() {
    const vec2 at = clamp(vTexCoord + vMaskOffset.xy, vMaskRect.xy, vMaskRect.zw);
    const float a = texture(tex0, at).r;
    const float shaped = smoothstep(vAlphaBorder.x, max(vAlphaBorder.y, vAlphaBorder.x + 1e-4), a);
    outColor = vec4(vColor.rgb, vColor.a * min(shaped * vMaskAlpha.x, 1.0));
}
