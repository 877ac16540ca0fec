#version 450
// An 8-bit glyph page: red is the glyph's coverage; nothing outside the glyph's texels. The
// colour leaves premultiplied by its alpha.
layout(location = 0) in vec4 vColor;
layout(location = 1) in vec4 vAddColor;
layout(location = 2) in vec2 vTexCoord;
layout(location = 3) in vec4 vTexelRect;

layout(binding = 0) uniform sampler2D tex0;

layout(location = 0) out vec4 outColor;

float coverage(vec2 uv) {
    if (uv.x < vTexelRect.x || uv.y < vTexelRect.y || uv.x > vTexelRect.z || uv.y > vTexelRect.w) return 0.0;
    return texture(tex0, uv).r;
}

void main() {
    // Premultiplied: the text renderer's blend modes take the colour times its alpha.
    float a = vColor.a * coverage(vTexCoord);
    outColor = vec4((vColor.rgb + vAddColor.rgb) * a, a);
}
