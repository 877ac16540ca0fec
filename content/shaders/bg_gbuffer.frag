#version 450
// The map background's meshes into the geometry buffer, unlit: 0 the base colour (texture unit 1
// tinted by the vertex colour and the effects' screen colour pair, as the forward program does),
// 1 the face's view-space normal from the derivatives of its view place, turned to the camera
// (n * 0.5 + 0.5, alpha 1: the lights reach it), 2 no emission, 3 the lit parameters with the
// sun's shadow term, which the screen pass drew into unit 13 (row 0 the top of the screen).
layout(location = 0) in vec4 vColor;
layout(location = 1) in vec2 vTexCoord;
layout(location = 2) in vec3 vViewPos;
layout(location = 3) in vec4 vScreenPos;

layout(binding = 1) uniform sampler2D tColorTexture;
layout(binding = 13) uniform sampler2D tShadowTerm;

layout(std140, binding = 1) uniform cbBgEffect {
    vec4 vBgEffectAddColor;
    vec4 vBgEffectBlendColor;
};

layout(location = 0) out vec4 outColor;
layout(location = 1) out vec4 outNormal;
layout(location = 2) out vec4 outEmission;
layout(location = 3) out vec4 outLitParameters;

void main() {
    const vec4 t = texture(tColorTexture, vTexCoord);
    vec3 c = t.rgb * vColor.rgb;
    c = mix(c, vBgEffectAddColor.rgb, vBgEffectAddColor.a) + vBgEffectBlendColor.rgb;
    outColor = vec4(c, 1.0);
    vec3 n = normalize(cross(dFdx(vViewPos), dFdy(vViewPos)));
    if (dot(n, vViewPos) > 0.0) n = -n;
    outNormal = vec4(n * 0.5 + 0.5, 1.0);
    outEmission = vec4(0.0, 0.0, 0.0, 1.0);
    const vec2 screen = vec2(vScreenPos.x, -vScreenPos.y) / vScreenPos.w * 0.5 + 0.5;
    outLitParameters = vec4(0.0, 1.0, texture(tShadowTerm, screen).r, 1.0);
}
