#version 450
// An 8-bit glyph page with a drop shadow: the shadow kind (or the face) read at the offset,
// its coverage stretched over the shadow border, under the face.
layout(location = 0) in vec4 vColor;
layout(location = 1) in vec4 vAddColor;
layout(location = 2) in vec2 vTexCoord;
layout(location = 3) in vec4 vTexelRect;
layout(location = 4) in vec2 vShadowCoord;

layout(binding = 0) uniform sampler2D tex0;
layout(binding = 2) uniform sampler2D tex2;

layout(std140, binding = 1) uniform cbTextShadow {
    vec4 fShadowColor;
    vec2 fShadowBorder;
    vec2 fPadding; // blocks whole vec4s long
};

layout(location = 0) out vec4 outColor;

bool inside(vec2 uv) {
    return uv.x >= vTexelRect.x && uv.y >= vTexelRect.y && uv.x <= vTexelRect.z && uv.y <= vTexelRect.w;
}

void main() {
    float face = inside(vTexCoord) ? texture(tex0, vTexCoord).r : 0.0;
    float shadow = inside(vShadowCoord) ? texture(tex2, vShadowCoord).r : 0.0;
    shadow = smoothstep(fShadowBorder.x, fShadowBorder.y, shadow) * fShadowColor.a;
    float a = face * vColor.a;
    vec3 rgb = mix(fShadowColor.rgb, vColor.rgb + vAddColor.rgb, face);
    float alpha = a + shadow * (1.0 - a);
    outColor = vec4(rgb * alpha, alpha); // premultiplied
}
