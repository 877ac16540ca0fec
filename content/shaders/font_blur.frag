#version 450
// The glyph page's outline coverage (red) softened by a 5 x 5 binomial kernel, one output texel
// per page texel, so the blurred page keeps the outline page's texture coordinates.
layout(location = 0) in vec2 vTexCoord;

layout(binding = 0) uniform sampler2D tSrc;

layout(std140, binding = 1) uniform cbFontBlur {
    vec4 rcpFrame; // one texel of the page
};

layout(location = 0) out vec4 outColor;

void main() {
    const float w[5] = float[5](1.0, 4.0, 6.0, 4.0, 1.0);
    float sum = 0.0;
    for (int y = -2; y <= 2; ++y)
        for (int x = -2; x <= 2; ++x)
            sum += w[x + 2] * w[y + 2] * texture(tSrc, vTexCoord + vec2(x, y) * rcpFrame.xy).r;
    outColor = vec4(sum / 256.0);
}
