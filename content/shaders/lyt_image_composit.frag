#version 450
// An image effect's target put back behind the image in the effect's colour. Outlines (mode
// 0x10) turn the spread coverage solid up to vCompositParam.x; blurs keep it soft, made denser
// as vCompositParam.x falls below 1.
layout(location = 0) in vec4 vColor;
layout(location = 1) in vec2 vTexCoord;

layout(binding = 0) uniform sampler2D tex0;

layout(std140, binding = 1) uniform cbImageComposit {
    vec4 vMaskTextureRatio; // target over image size, x and y
    vec4 vCompositParam;    // edge or density, mode
};

layout(location = 0) out vec4 outColor;

void main() {
    // The target is single-channel: its red is the spread coverage.
    const float a = texture(tex0, vTexCoord).r;
    const float edge = max(vCompositParam.x, 1.0 / 256.0);
    const float shaped = vCompositParam.y == 16.0 ? smoothstep(0.0, edge, a) : min(a / edge, 1.0);
    outColor = vec4(vColor.rgb, vColor.a * shaped);
}
