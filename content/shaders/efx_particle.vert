#version 450
// Effect particle quads, four world-space corners a particle: the particle's colours, its
// colour scale and its colour word (the emitter's colour with the drawing alpha).
layout(location = 0) in vec3 in_POSITION0;
layout(location = 1) in vec4 in_COLOR0;
layout(location = 2) in vec4 in_COLOR1;
layout(location = 3) in vec4 in_TEXCOORD0;
layout(location = 4) in vec4 in_TEXCOORD6;
layout(location = 5) in vec4 in_TEXCOORD7;

layout(std140, binding = 0) uniform cbEfx {
    mat4 mWVP;
};

// The quad set-up of the renderer: billboard and emitter matrices, then its words (x: the quad
// plane, w: world space, then local space, the emitter scale and the near-fade distance).
layout(std140, binding = 1) uniform gsSetupExt {
    mat4 mBillboard;
    mat4 mEmitter;
    vec4 vSetup0;
    vec4 vSetup1;
    vec4 vSetup2;
    vec4 vSetup3;
    mat4 mPrevBillboard;
    mat4 mPrevEmitter;
};

layout(location = 0) out vec4 vColor;
layout(location = 1) out vec4 vColor2;
layout(location = 2) out vec2 vTexCoord;

out gl_PerVertex {
    vec4 gl_Position;
};

void main() {
    gl_Position = mWVP * vec4(in_POSITION0, 1.0);
    vColor = vec4(in_COLOR0.rgb * in_TEXCOORD6.rgb, in_COLOR0.a * in_TEXCOORD6.a) * in_TEXCOORD7;
    // Colour 2 adds its intensity's share of its colour.
    vColor2 = vec4(in_COLOR1.rgb * in_COLOR1.a, 0.0) * (vSetup0.w >= 0.0 ? 1.0 : 0.0);
    vTexCoord = in_TEXCOORD0.xy;
}
