#version 450
// One light over the geometry buffer: the fragment's view-space position from the depth map and
// the inverse projection, its normal from the normal map (n * 0.5 + 0.5, alpha 0 where nothing
// lit was drawn). POINT and SPOT light the inside of their volume from "vPointLight" and
// "vSpotLight" (position, colour and intensity, attenuation exponent, scale and bias; the
// spot's direction and half-angle); ENVIRONMENT is the global pass: the directional
// lights, the first of them (the scene's sun) through the shadow term the geometry buffer's lit
// parameters keep, the ambient colour and the environment cube by the reflected view ray. The light is
// added into the lighting target; with T2 it is multiplied by the base colour here instead of
// by the composite.
layout(location = 0) in vec4 vScreenPos;

layout(binding = 68) uniform sampler2D tGBufferNormalMap;
layout(binding = 69) uniform sampler2D tGBufferDepthMap;
#ifdef T2
layout(binding = 81) uniform sampler2D tGBufferBaseColorMap;
#endif
#ifdef ENVIRONMENT
layout(binding = 76) uniform samplerCube tEnvironmentCubeMap;
layout(binding = 80) uniform sampler2D tGBufferLitParameterMap;
#endif

layout(std140, binding = 1) uniform cbLightVolume {
    mat4 mPI;
#if defined(ENVIRONMENT)
    mat4 mVI;
    vec4 vAmbientColor;
    // Per light: direction (view space), colour.
    vec4 vDirLights[8];
    uvec4 sLightCount;
#elif defined(SPOT)
    vec4 vSpotLight[5];
#else
    vec4 vPointLight[5];
#endif
};

layout(location = 0) out vec4 outColor;

// 1 at the light's near distance, 0 at its far one.
float attenuation(vec3 att, float dist) {
    return clamp(att.z + att.y * pow(max(dist, 0.0), att.x), 0.0, 1.0);
}

void main() {
    // Row 0 of the buffer is the top of the screen.
    const vec2 ndc = vScreenPos.xy / vScreenPos.w;
    const vec2 uv = vec2(ndc.x, -ndc.y) * 0.5 + 0.5;
    const vec4 normal = texture(tGBufferNormalMap, uv);
    if (normal.a == 0.0) discard;
    const vec4 clip = vec4(ndc, texture(tGBufferDepthMap, uv).r, 1.0);
    const vec4 view = mPI * clip;
    const vec3 pos = view.xyz / view.w;
    const vec3 n = normalize(normal.xyz * 2.0 - 1.0);
    vec3 light = vec3(0.0);
#if defined(ENVIRONMENT)
    light = vAmbientColor.rgb;
    const float shade = texture(tGBufferLitParameterMap, uv).z;
    for (uint i = 0u; i < min(sLightCount.x, 4u); ++i)
        light += vDirLights[i * 2u + 1u].rgb * max(dot(n, normalize(-vDirLights[i * 2u].xyz)), 0.0) *
                 (i == 0u ? shade : 1.0);
    const vec3 r = (mVI * vec4(reflect(normalize(pos), n), 0.0)).xyz;
    light += texture(tEnvironmentCubeMap, r).rgb * vAmbientColor.a;
#else
#if defined(SPOT)
    const vec4 p[5] = vSpotLight;
#else
    const vec4 p[5] = vPointLight;
#endif
    const vec3 to = p[0].xyz - pos;
    const float dist = length(to);
    const vec3 l = to / max(dist, 1e-4);
    float k = attenuation(p[2].xyz, dist) * max(dot(n, l), 0.0);
#if defined(SPOT)
    // p[4].y: the cone's half-angle; p[4].z its inner angle, within which the light is full
    // (0: the outer tenth of the cone fades out).
    const float c = dot(-l, normalize(p[3].xyz));
    const float edge = cos(p[4].y);
    const float full = p[4].z > 0.0 ? cos(min(p[4].z, p[4].y * 0.999)) : mix(edge, 1.0, 0.1);
    k *= smoothstep(edge, full, c);
#endif
    light = p[1].rgb * p[1].w * k;
#endif
#ifdef T2
    light *= texture(tGBufferBaseColorMap, uv).rgb;
#endif
    outColor = vec4(light, 1.0);
}
