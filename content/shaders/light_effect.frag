#version 450
// A light's visible effects, added over the frame. FLARE: the point light's glow around its
// position, "vPointLight" (view position, colour and alpha x fade, the glow's attenuation to
// "vFlareSize") times texture 1's picture across the glow. SHAFT_CORE: the spot's core glow of
// "vFlareSize" from "vSpotLight", brightest when the cone points at the eye. SHAFT_BILLBOARD:
// the shaft in "vSpotLight"'s colour, faded by "vSpotLightParams" (x: 1 / the soft distance,
// second w: the light's fade) across and along the shaft. Each fades out where the scene's
// depth (texture 0, or the half-size depth map with T2) comes close in front of it; the HARD
// shaft is cut off sharply where the scene lies in front.
layout(location = 0) in vec4 vScreenPos;
#ifdef SHAFT_BILLBOARD
layout(location = 1) in vec3 vShaft;
#endif

#ifdef T2
layout(binding = 70) uniform sampler2D tGBufferDepthMapDs;
#else
layout(binding = 0) uniform sampler2D tex0;
#endif
#ifdef FLARE
layout(binding = 1) uniform sampler2D tex1;
#endif

layout(std140, binding = 1) uniform cbLightEffect {
    mat4 mPI;
#ifndef SHAFT_BILLBOARD
    float vFlareSize;
#endif
#ifdef FLARE
    vec4 vPointLight[5];
#else
    vec4 vSpotLight[5];
    vec4 vSpotLightParams[2];
#endif
};

layout(location = 0) out vec4 outColor;

vec3 viewPosition(vec2 ndc, float depth) {
    const vec4 v = mPI * vec4(ndc, depth, 1.0);
    return v.xyz / v.w;
}

void main() {
    const vec2 ndc = vScreenPos.xy / vScreenPos.w;
    const vec2 uv = vec2(ndc.x, -ndc.y) * 0.5 + 0.5;
#ifdef T2
    const float sceneDepth = texture(tGBufferDepthMapDs, uv).r;
#else
    const float sceneDepth = texture(tex0, uv).r;
#endif
    const vec3 here = viewPosition(ndc, vScreenPos.z / vScreenPos.w);
    const vec3 scene = viewPosition(ndc, sceneDepth);
    // View space looks down -z: the scene is in front when its z is larger.
    const float gap = here.z - scene.z;
#ifdef SHAFT_BILLBOARD
#ifdef HARD
    const float soft = gap > 0.0 ? 1.0 : 0.0;
#else
    const float soft = clamp(gap * vSpotLightParams[0].x, 0.0, 1.0);
#endif
    const float across = vShaft.x / max(vShaft.z, 1e-6);
    const float k = (1.0 - clamp(abs(across), 0.0, 1.0)) * vShaft.y * soft * vSpotLightParams[1].w;
    outColor = vec4(vSpotLight[1].rgb * k, k);
#else
#ifdef FLARE
    const vec4 p[5] = vPointLight;
#else
    const vec4 p[5] = vSpotLight;
#endif
    const vec2 offset = here.xy - p[0].xy;
    const float size = max(vFlareSize, 1e-4);
#ifdef FLARE
    // The flare's coefficients reach 0 at vFlareSize itself; the core's fall over its size.
    const float d = length(offset);
#else
    const float d = length(offset) / size;
#endif
    const vec3 att = p[2].xyz;
    float k = clamp(att.z + att.y * pow(d, att.x), 0.0, 1.0) * p[1].w;
    k *= clamp(gap / size, 0.0, 1.0);
#ifdef FLARE
    const vec3 picture = texture(tex1, offset / size * 0.5 + 0.5).rgb;
#else
    // The eye inside the cone sees the core; vSpotLightParams[1].w scales it.
    const vec3 picture = vec3(max(dot(normalize(p[3].xyz), normalize(-p[0].xyz)), 0.0) * vSpotLightParams[1].w);
#endif
    outColor = vec4(p[1].rgb * picture * k, k);
#endif
}
