#version 450
// A paletted texture: the index texture's red channel picks one of 256 palette colours.
layout(location = 0) in vec4 vColor;
layout(location = 1) in vec2 vTexCoord;

layout(binding = 0) uniform sampler2D tIndexTexture;

layout(std140, binding = 1) uniform cbPalette {
    vec4 vPalletColor[256];
};

layout(location = 0) out vec4 outColor;

void main() {
    const int index = int(texture(tIndexTexture, vTexCoord).r * 255.0 + 0.5);
    outColor = vPalletColor[clamp(index, 0, 255)] * vColor;
}
