#version 450
// "retro": a paletted index texture on unit 0 (RenderState bit 0x02: its red channel picks one of
// 256 palette colours), otherwise the colour texture on unit 1.
layout(location = 0) in vec4 vColor;
layout(location = 1) in vec2 vTexCoord;

layout(binding = 0) uniform sampler2D tIndexTexture;
layout(binding = 1) uniform sampler2D tColorTexture;

layout(std140, binding = 1) uniform cbRetro {
    ivec4 RenderState;
    vec4 vPalletColor[256];
};

layout(location = 0) out vec4 outColor;

void main() {
    if ((RenderState.x & 2) != 0) {
        const int index = int(texture(tIndexTexture, vTexCoord).r * 255.0 + 0.5);
        outColor = vPalletColor[clamp(index, 0, 255)] * vColor;
    } else {
        outColor = texture(tColorTexture, vTexCoord) * vColor;
    }
}
