#version 450
// The battle map's lit picture put into the frame where its mesh pass drew: the geometry buffer's
// base colour (unit 0) lit by the global lights' pass (unit 1) and the light volumes (unit 2), its
// emission (unit 3) added, and its depth (unit 4) into the frame's depth; where nothing was drawn
// (base alpha 0) the backdrop stays, with its depth.
layout(location = 0) in vec2 vTexCoord;

layout(binding = 0) uniform sampler2D tSrc0;
layout(binding = 1) uniform sampler2D tSrc1;
layout(binding = 2) uniform sampler2D tSrc2;
layout(binding = 3) uniform sampler2D tSrc3;
layout(binding = 4) uniform sampler2D tSrc4;

layout(location = 0) out vec4 outColor;

void main() {
    const vec4 base = texture(tSrc0, vTexCoord);
    if (base.a <= 0.0) discard;
    const vec3 light = texture(tSrc1, vTexCoord).rgb + texture(tSrc2, vTexCoord).rgb;
    outColor = vec4(base.rgb * light + texture(tSrc3, vTexCoord).rgb, 1.0);
    gl_FragDepth = texture(tSrc4, vTexCoord).r;
}
