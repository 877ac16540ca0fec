#version 450
// "unit": a paletted index texture on unit 0 (RenderState bit 0x02) whose red channel picks a
// texel of the palette texture a palette bind put on unit 2; otherwise the colour texture on
// unit 1.
layout(location = 0) in vec4 vColor;
layout(location = 1) in vec2 vTexCoord;

layout(binding = 0) uniform sampler2D tIndexTexture;
layout(binding = 1) uniform sampler2D tColorTexture;
layout(binding = 2) uniform sampler2D tPaletteTexture;

layout(std140, binding = 3) uniform cbUnit {
    ivec4 RenderState;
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
        outColor = texelFetch(tPaletteTexture, ivec2(clamp(index, 0, 255), 0), 0) * vColor;
    } else {
        outColor = texture(tColorTexture, vTexCoord) * vColor;
    }
    if (!AlphaPasses(outColor.a)) discard;
}
