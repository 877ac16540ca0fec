#version 450
// Two layers of an effect mesh in one pass: the first layer's texture (unit 2) in the vertex
// colour, lit by the second's (unit 3) drifting over it. vEffectParameter: [0] the glint's
// colour, [7].xy its drift per unit of the first texture's coordinates, [9].xy their scale.
layout(location = 0) in vec4 vColor;
layout(location = 1) in vec2 vTexCoord;

layout(binding = 2) uniform sampler2D tEffTexture1;
layout(binding = 3) uniform sampler2D tEffTexture2;

layout(std140, binding = 3) uniform cbTarotCardEffect {
    vec4 vEffectParameter[10];
};

layout(location = 0) out vec4 outColor;

void main() {
    const vec2 uv = vTexCoord * vEffectParameter[9].xy;
    const vec4 base = texture(tEffTexture1, uv) * vColor;
    const vec4 glint = texture(tEffTexture2, uv + vEffectParameter[7].xy);
    outColor = vec4(base.rgb + glint.rgb * glint.a * vEffectParameter[0].rgb, base.a);
}
