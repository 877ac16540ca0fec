#version 450
// The standard material's fragment stage, one program per variant key (the draw state's bits):
// 0 and 1 textures 0 and 1 (multiplied), 2 the second lighting flag (both faces lit), 3 the
// screen texture at unit 55 (the screen pass's shadow term at the fragment), 4 directional and
// point lights over the ambient colour, 8 alpha test, 18 the model's emission parameter, 21 the
// geometry buffer (set while the geometry-buffer and decal layers draw into it), 22 (with PBR)
// the material's metallic and roughness factors. PBR is defined for the physically based kind.
// The fog is no key bit: every forward draw fogs by the scene's parameters, which keep it out
// of reach until a scene sets them. Into the geometry buffer the fragment writes, unlit and
// unfogged (the lighting and composite passes do both): 0 the base colour and alpha, 1 the
// view-space normal as n * 0.5 + 0.5 with alpha 1 where lights reach (bit 4) and 0 where they
// do not, 2 the emission, 3 the lit parameters (metallic, roughness, the shadow term, 1).
layout(location = 0) in vec4 vColor;
layout(location = 1) in vec4 vTexCoord;
layout(location = 2) in vec3 vViewPos;
layout(location = 3) in vec3 vViewNormal;
layout(location = 4) in vec4 vScreenPos;

layout(std140, binding = 2) uniform cbMaterialFragment {
    vec4 vAmbientColor;
    vec4 vEmissionColor;
    // Per light: direction (view space), colour.
    vec4 vDirLights[8];
    // Per light: position (view space), colour, range (x: start, y: end).
    vec4 vPointLights[20];
    uvec4 sLightCount;
    uvec4 vAtest;
    // [0] the distance fog's colour, [1] the height fog's; [2] distance: start, end, strength;
    // [3] height (world y): where it starts, where it is full, strength.
    vec4 vFogParam[4];
    mat4 mVI;
    vec4 vShadowParam;
    vec4 vLitParam;
};

#ifdef KEY_BIT_0
layout(binding = 0) uniform sampler2D tex0;
#endif
#ifdef KEY_BIT_1
layout(binding = 1) uniform sampler2D tex1;
#endif
#ifdef KEY_BIT_3
layout(binding = 55) uniform sampler2D tShadowMap;
#endif

#ifdef TINT
// A material's own shader: its lit colour scaled by a value the model's override sets.
layout(std140, binding = 3) uniform cbMaterialTint {
    vec4 vTint;
};
#endif

#ifdef EFX_MODEL
// An effect model particle's colours: the first scales the material's, the second adds its share.
layout(std140, binding = 5) uniform ext2 {
    vec4 vParticleColor;
    vec4 vParticleColor2;
};
// The rim of a particle with a fresnel slot: its colour, then the exponent and scale of
// (1 - |n.v|); a particle without the slot leaves the block at zeros, which adds nothing.
layout(std140, binding = 6) uniform vFresnel {
    vec4 vFresnelColor;
    vec4 vFresnelValues;
};
#endif

layout(location = 0) out vec4 outColor;
#ifdef KEY_BIT_21
layout(location = 1) out vec4 outNormal;
layout(location = 2) out vec4 outEmission;
layout(location = 3) out vec4 outLitParameters;
#endif

bool passesAlphaTest(float a) {
    // vAtest.x: the comparison (0 never, 1 less, 2 equal, 3 less or equal, 4 greater, 5 not
    // equal, 6 greater or equal, 7 always); vAtest.y: the reference as 0-255.
    float ref = float(vAtest.y) / 255.0;
    switch (vAtest.x) {
    case 0u: return false;
    case 1u: return a < ref;
    case 2u: return a == ref;
    case 3u: return a <= ref;
    case 4u: return a > ref;
    case 5u: return a != ref;
    case 6u: return a >= ref;
    default: return true;
    }
}

// A fog whose far end is not beyond its start is off (the device's cleared parameters).
float fogShare(float at, float start, float end, float strength) {
    if (end <= start) return 0.0;
    return clamp((at - start) / (end - start), 0.0, 1.0) * clamp(strength, 0.0, 1.0);
}

vec3 fogged(vec3 c) {
    c = mix(c, vFogParam[0].rgb, fogShare(length(vViewPos), vFogParam[2].x, vFogParam[2].y, vFogParam[2].z));
    // Height fog thickens downwards: from its start height to the height where it is full.
    const float y = (mVI * vec4(vViewPos, 1.0)).y;
    return mix(c, vFogParam[1].rgb, fogShare(-y, -vFogParam[3].x, -vFogParam[3].y, vFogParam[3].z));
}

#ifdef KEY_BIT_21
void writeGeometryBuffer(vec4 colour) {
    outColor = colour;
    vec3 n = normalize(vViewNormal);
#ifdef KEY_BIT_2
    if (!gl_FrontFacing) n = -n;
#endif
#ifdef KEY_BIT_4
    outNormal = vec4(n * 0.5 + 0.5, 1.0);
#else
    outNormal = vec4(n * 0.5 + 0.5, 0.0);
#endif
#ifdef KEY_BIT_18
    outEmission = vec4(vEmissionColor.rgb, 1.0);
#else
    outEmission = vec4(0.0, 0.0, 0.0, 1.0);
#endif
    float shade = 1.0;
#ifdef KEY_BIT_3
    const vec2 screen = vec2(vScreenPos.x, -vScreenPos.y) / vScreenPos.w * 0.5 + 0.5;
    shade = mix(1.0, texture(tShadowMap, screen).r, vShadowParam.x);
#endif
    float metallic = 0.0, roughness = 1.0;
#if defined(PBR) && defined(KEY_BIT_22)
    metallic = clamp(vLitParam.x, 0.0, 1.0);
    roughness = clamp(vLitParam.y, 0.04, 1.0);
#endif
    outLitParameters = vec4(metallic, roughness, shade, 1.0);
}
#endif

void main() {
    vec4 colour = vColor;
#ifdef KEY_BIT_0
    colour *= texture(tex0, vTexCoord.xy);
#endif
#ifdef KEY_BIT_1
    colour *= texture(tex1, vTexCoord.zw);
#endif
#ifdef KEY_BIT_8
    if (!passesAlphaTest(colour.a)) discard;
#endif
#ifdef KEY_BIT_21
    writeGeometryBuffer(colour);
#else
#ifdef KEY_BIT_4
    vec3 n = normalize(vViewNormal);
#ifdef KEY_BIT_2
    if (!gl_FrontFacing) n = -n;
#endif
    vec3 light = vAmbientColor.rgb;
    float shade = 1.0;
#ifdef KEY_BIT_3
    // Row 0 of the screen texture is the top of the screen.
    vec2 screen = vec2(vScreenPos.x, -vScreenPos.y) / vScreenPos.w * 0.5 + 0.5;
    shade = mix(1.0, texture(tShadowMap, screen).r, vShadowParam.x);
#endif
#ifdef PBR
    float metallic = 0.0, roughness = 1.0;
#ifdef KEY_BIT_22
    metallic = clamp(vLitParam.x, 0.0, 1.0);
    roughness = clamp(vLitParam.y, 0.04, 1.0);
#endif
    vec3 view = normalize(-vViewPos);
#endif
    for (uint i = 0u; i < min(sLightCount.x, 4u); ++i) {
        vec3 l = normalize(-vDirLights[i * 2u].xyz);
        float d = max(dot(n, l), 0.0);
#ifdef PBR
        vec3 h = normalize(l + view);
        float spec = pow(max(dot(n, h), 0.0), 2.0 / (roughness * roughness) - 1.0) * metallic;
        light += vDirLights[i * 2u + 1u].rgb * (d * (1.0 - metallic) + spec) * shade;
#else
        light += vDirLights[i * 2u + 1u].rgb * d * shade;
#endif
    }
    for (uint i = 0u; i < min(sLightCount.y, 4u); ++i) {
        vec3 to = vPointLights[i * 5u].xyz - vViewPos;
        float dist = length(to);
        // The light's attenuation exponent, scale and bias: 1 at its near distance, 0 at its far.
        vec3 att = vPointLights[i * 5u + 2u].xyz;
        float fall = clamp(att.z + att.y * pow(dist, att.x), 0.0, 1.0);
        light += vPointLights[i * 5u + 1u].rgb * max(dot(n, to / max(dist, 1e-4)), 0.0) * fall;
    }
    colour.rgb *= light;
#endif
#ifdef TINT
    colour *= vTint;
#endif
#ifdef EFX_MODEL
    colour = vec4(colour.rgb * vParticleColor.rgb + vParticleColor2.rgb * vParticleColor2.a, colour.a * vParticleColor.a);
    if (vFresnelValues.y > 0.0) {
        float facing = abs(dot(normalize(vViewNormal), normalize(-vViewPos)));
        float rim = pow(clamp(1.0 - facing, 0.0, 1.0), max(vFresnelValues.x, 0.0001)) * vFresnelValues.y;
        colour.rgb += vFresnelColor.rgb * vFresnelColor.a * rim;
    }
#endif
#ifdef KEY_BIT_18
    colour.rgb += vEmissionColor.rgb;
#endif
    colour.rgb = fogged(colour.rgb);
    outColor = colour;
#endif
}
