#version 450
// Effect decals: the corners of a particle's box in the box's own frame (its matrix is folded
// into mWVP); the fragment stage projects the texture from them.
layout(location = 0) in vec3 in_POSITION0;

layout(std140, binding = 0) uniform cbEfx {
    mat4 mWVP;
};

// The box's size and base axis (1 y, 2 z), the eye in the box's frame.
layout(std140, binding = 3) uniform vDecalParam {
    vec4 vDecalSize;
    vec4 vDecalEye;
};

// The particle's output record: (frames, fade, 0, 0), the emitter colour with the drawing alpha,
// the colour scale, the particle's first colour.
layout(std140, binding = 1) uniform vExt {
    vec4 vOutput0;
    vec4 vEmitterColor;
    vec4 vColorScale;
    vec4 vOutput1;
};

layout(location = 0) out vec3 vLocal;
layout(location = 1) flat out vec3 vEye;
layout(location = 2) flat out vec4 vSize;
layout(location = 3) flat out vec4 vColor;

out gl_PerVertex {
    vec4 gl_Position;
};

void main() {
    vLocal = in_POSITION0;
    vEye = vDecalEye.xyz;
    vSize = vDecalSize;
    vColor = vOutput1 * vColorScale * vEmitterColor;
    gl_Position = mWVP * vec4(in_POSITION0, 1.0);
}
