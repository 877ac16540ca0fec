#version 450
// The page's red is the glyph's coverage; OUTLINE lays the face over the outline page's
// coverage (unit 1) in the outline colour.
layout(location = 0) in vec4 vColor;
layout(location = 1) in vec2 vTexCoord;
layout(location = 2) in vec4 vOutline;

layout(binding = 0) uniform sampler2D tex0;
#ifdef OUTLINE
layout(binding = 1) uniform sampler2D tex1;
#endif

layout(location = 0) out vec4 outColor;

void main() {
    const float face = texture(tex0, vTexCoord).r;
#ifdef OUTLINE
    const float edge = texture(tex1, vTexCoord).r * vOutline.a;
    const float a = face * vColor.a + edge * (1.0 - face * vColor.a);
    const vec3 rgb = a > 0.0 ? (vColor.rgb * face * vColor.a + vOutline.rgb * edge * (1.0 - face * vColor.a)) / a
                             : vColor.rgb;
    outColor = vec4(rgb, a);
#else
    outColor = vec4(vColor.rgb, vColor.a * face);
#endif
}
