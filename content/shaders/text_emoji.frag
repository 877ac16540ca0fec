#version 450
// A colour glyph page: the texels' own colour times the glyph colour.
layout(location = 0) in vec4 vColor;
layout(location = 1) in vec4 vAddColor;
layout(location = 2) in vec2 vTexCoord;
layout(location = 3) in vec4 vTexelRect;

layout(binding = 0) uniform sampler2D tex0;

layout(location = 0) out vec4 outColor;

void main() {
    bool inside = vTexCoord.x >= vTexelRect.x && vTexCoord.y >= vTexelRect.y && vTexCoord.x <= vTexelRect.z &&
                  vTexCoord.y <= vTexelRect.w;
    vec4 texel = inside ? texture(tex0, vTexCoord) : vec4(0.0);
    float a = texel.a * vColor.a;
    outColor = vec4((texel.rgb * vColor.rgb + vAddColor.rgb) * a, a); // premultiplied
}
