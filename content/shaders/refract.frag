#version 450
// What lies behind, bent. REFRACT: a model's surface reads the refraction map (the frame drawn
// so far) at its own place on the screen, shifted by its view-space normal times
// vRefractParam.x and tinted by texture 0 and vRefractParam's second vector. DISTORTION: the
// full-screen copy of the frame (unit 0) shifted by the flow map on unit 1 (red and green
// around 0.5) times vRefractParam.x in texture units.
#ifdef REFRACT
layout(location = 0) in vec4 vScreenPos;
layout(location = 1) in vec3 vViewNormal;
layout(location = 2) in vec2 vTexCoord;
layout(binding = 57) uniform sampler2D tRefractMap;
layout(binding = 0) uniform sampler2D tex0;
#else
layout(location = 0) in vec2 vTexCoord;
layout(binding = 0) uniform sampler2D tSrc;
layout(binding = 1) uniform sampler2D tFlow;
#endif

layout(std140, binding = 1) uniform cbRefractParam {
    vec4 vRefractParam[2]; // [0].x strength; [1] the tint
};
#pragma initial vRefractParam 0.05 0 0 0 1 1 1 1

layout(location = 0) out vec4 outColor;

void main() {
#ifdef REFRACT
    const vec2 ndc = vScreenPos.xy / vScreenPos.w;
    const vec2 uv = vec2(ndc.x, -ndc.y) * 0.5 + 0.5;
    const vec3 n = normalize(vViewNormal);
    const vec2 bent = clamp(uv + vec2(n.x, -n.y) * vRefractParam[0].x, vec2(0.0), vec2(1.0));
    outColor = vec4(texture(tRefractMap, bent).rgb, 1.0) * texture(tex0, vTexCoord) * vRefractParam[1];
#else
    const vec2 flow = texture(tFlow, vTexCoord).rg - 0.5;
    outColor = texture(tSrc, clamp(vTexCoord + flow * 2.0 * vRefractParam[0].x, vec2(0.0), vec2(1.0)));
#endif
}
