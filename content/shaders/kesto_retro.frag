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

// The draw's alpha test (RenderState.y: the engine's compare function + 1, 0 for none; .z the
// reference): a texel that fails it writes neither colour nor depth.
bool AlphaPasses(float alpha) {
    if (RenderState.y == 0) return true;
    const int v = int(alpha * 255.0 + 0.5), r = RenderState.z;
    switch (RenderState.y - 1) {
    case 0: return false;
    case 1: return true;
    case 2: return v == r;
    case 3: return v != r;
    case 4: return v < r;
    case 5: return v <= r;
    case 6: return v > r;
    default: return v >= r;
    }
}

void main() {
    if ((RenderState.x & 2) != 0) {
        const int index = int(texture(tIndexTexture, vTexCoord).r * 255.0 + 0.5);
        outColor = vPalletColor[clamp(index, 0, 255)] * vColor;
    } else {
        outColor = texture(tColorTexture, vTexCoord) * vColor;
    }
    if (!AlphaPasses(outColor.a)) discard;
}
