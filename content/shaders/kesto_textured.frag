#version 450
// Textured primitives sample unit 1; unit 0 is the paletted programs' index texture.
layout(location = 0) in vec4 vColor;
layout(location = 1) in vec2 vTexCoord;

layout(binding = 1) uniform sampler2D tColorTexture;

layout(std140, binding = 2) uniform cbKestoTextured {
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
    outColor = texture(tColorTexture, vTexCoord) * vColor;
    if (!AlphaPasses(outColor.a)) discard;
}
