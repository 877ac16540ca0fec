#version 450
// The deferred sample's lit picture: the geometry buffer's base colour (unit 0) lit by the global
// lights' pass (unit 1) and the light volumes (unit 2), with its emission (unit 3) added; the
// alpha of the base colour keeps what lies behind where nothing was drawn.
layout(location = 0) in vec2 vTexCoord;

layout(binding = 0) uniform sampler2D tSrc0;
layout(binding = 1) uniform sampler2D tSrc1;
layout(binding = 2) uniform sampler2D tSrc2;
layout(binding = 3) uniform sampler2D tSrc3;

layout(location = 0) out vec4 outColor;

void main() {
    const vec4 base = texture(tSrc0, vTexCoord);
    const vec3 light = texture(tSrc1, vTexCoord).rgb + texture(tSrc2, vTexCoord).rgb;
    outColor = vec4(base.rgb * light + texture(tSrc3, vTexCoord).rgb, base.a);
}
