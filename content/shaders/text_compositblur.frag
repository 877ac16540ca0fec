#version 450
// A text's blurred coverage (red of a half-size target) put back in the colour of the draw. The
// coverage is shaped between the two borders and scaled by the mask byte (vMaskAlpha.x); a glow
// is made denser. The rectangle's texture coordinates are its own cell's, so the neighbours'
// pictures in the same target stay out; vMaskRect and vMaskOffset are the panel's, in its own
// coordinates, and leave the sampling alone.
layout(location = 0) in vec4 vColor;
layout(location = 1) in vec2 vTexCoord;

layout(binding = 0) uniform sampler2D tex0;

layout(std140, binding = 1) uniform cbTextCompositBlur {
    vec4 vAlphaBorder;
    vec4 vMaskAlpha;
    vec4 vMaskOffset;
    vec4 vMaskRect;
};

layout(location = 0) out vec4 outColor;

void main() {
    const float a = texture(tex0, vTexCoord).r;
    const float shaped = smoothstep(vAlphaBorder.x, max(vAlphaBorder.y, vAlphaBorder.x + 1e-4), a);
#ifdef GLOW
    const float density = 2.0;
#else
    const float density = 1.0;
#endif
    outColor = vec4(vColor.rgb, vColor.a * min(shaped * vMaskAlpha.x * density, 1.0));
}
