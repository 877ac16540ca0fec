#version 450
// The shadow term of a receiver's fragment: 0 where a caster nearer the light covers it in the
// shadow map (unit 0, depths as the casters wrote them), 1 elsewhere and outside the map.
layout(location = 0) in vec4 vMapPos;
layout(location = 1) in vec2 vLightDepth;

layout(binding = 0) uniform sampler2D tex0;

layout(location = 0) out vec4 outColor;

void main() {
    const vec2 uv = vMapPos.xy / vMapPos.w;
    const float depth = vLightDepth.x / max(vLightDepth.y, 1e-6) * 0.5 + 0.5;
    float lit = 1.0;
    if (all(greaterThanEqual(uv, vec2(0.0))) && all(lessThanEqual(uv, vec2(1.0))))
        lit = depth - 0.004 > texture(tex0, uv).r ? 0.0 : 1.0;
    outColor = vec4(lit, lit, lit, 1.0);
}
