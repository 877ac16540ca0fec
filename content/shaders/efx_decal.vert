#version 450
// Effect decals: the graphics system's unit volume (across -1..1 twice, depth 0..-1 along -Y or
// -Z, which its normal tells) scaled to the particle's box and laid along the box's base axis;
// the box's matrix is folded into mWVP. The fragment stage projects the texture from it.
layout(location = 0) in vec3 in_POSITION0;
layout(location = 5) in vec3 in_NORMAL0;

layout(std140, binding = 0) uniform cbEfx {
    mat4 mWVP;
};

// The box's size and the orientation word (0: base axis z, else y), the eye in the box's frame.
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
    // (first across, second across, depth) of the unit volume, whichever way it was built.
    vec3 unit = in_NORMAL0.y > 0.5 ? vec3(in_POSITION0.x, in_POSITION0.z, in_POSITION0.y)
                                   : vec3(in_POSITION0.x, -in_POSITION0.y, in_POSITION0.z);
    vec3 scaled = unit * vec3(0.5 * vDecalSize.x, 0.5 * vDecalSize.y, vDecalSize.z);
    int base = vDecalSize.w != 0.0 ? 1 : 2;
    vec3 local = base == 2 ? vec3(scaled.x, -scaled.y, scaled.z) : vec3(scaled.x, scaled.z, scaled.y);
    vLocal = local;
    vEye = vDecalEye.xyz;
    vSize = vec4(vDecalSize.xyz, float(base));
    vColor = vOutput1 * vColorScale * vEmitterColor;
    gl_Position = mWVP * vec4(local, 1.0);
}
