#version 450
// The map background's meshes and panels: texture unit 1 tinted by the vertex colour; the
// vertex alpha holds the ground height, not a coverage. The effects' screen colour pair then
// blends the colour towards its first colour by that colour's alpha and adds its second.
layout(location = 0) in vec4 vColor;
layout(location = 1) in vec2 vTexCoord;

layout(binding = 1) uniform sampler2D tColorTexture;

layout(std140, binding = 1) uniform cbBgEffect {
    vec4 vBgEffectAddColor;
    vec4 vBgEffectBlendColor;
};

layout(location = 0) out vec4 outColor;

void main() {
    vec4 t = texture(tColorTexture, vTexCoord);
    vec3 c = t.rgb * vColor.rgb;
    c = mix(c, vBgEffectAddColor.rgb, vBgEffectAddColor.a) + vBgEffectBlendColor.rgb;
    outColor = vec4(c, t.a);
}
