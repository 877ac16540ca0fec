#version 450
layout(location = 0) in vec4 vColor;
layout(location = 1) in vec4 vColor2;
layout(location = 2) in vec2 vTexCoord;

layout(binding = 0) uniform sampler2D tex0;

// The emitter's fade outputs (alpha, size, emission, the fourth value) and its effective alpha,
// for programs that shade by them.
layout(std140, binding = 2) uniform ext2 {
    vec4 vFadeOut;
    vec4 vExt2;
};

layout(location = 0) out vec4 outColor;

void main() {
#ifdef UNTEXTURED
    vec4 c = vColor;
#else
    vec4 c = texture(tex0, vTexCoord) * vColor;
#endif
    c.rgb += vColor2.rgb * c.a;
    // Fully clear texels write nothing, depth included.
    if (c.a <= 0.0) discard;
    outColor = c;
}
