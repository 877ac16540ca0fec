#version 450
layout(location = 0) in vec2 vTexCoord;

layout(binding = 0) uniform sampler2D tSrc;

layout(location = 0) out vec4 outColor;

void main() {
    outColor = texture(tSrc, vTexCoord);
#ifdef GAMMA
    // A linear source for a display that expects gamma 2.2.
    outColor.rgb = pow(max(outColor.rgb, vec3(0.0)), vec3(1.0 / 2.2));
#endif
}
