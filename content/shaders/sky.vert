#version 450
// SKYBOX: the box around the eye, turned with the view but never moved, at the far plane; the
// fragment looks the cube up by the box's own direction. SPRITE: a sprite's quad (mWVP) with
// its texture coordinate and, for the cube sprite, the direction its normal gives in view space.
layout(location = 0) in vec3 in_POSITION0;
#ifdef SPRITE
layout(location = 5) in vec3 in_NORMAL0;
layout(location = 6) in vec4 in_COLOR0;
layout(location = 7) in vec2 in_TEXCOORD0;
#endif

layout(std140, binding = 0) uniform cbSky {
#ifdef SPRITE
    mat4 mWV;
    mat4 mWVP;
#else
    mat4 mV;
    mat4 mP;
#endif
};

layout(location = 0) out vec3 vDirection;
layout(location = 1) out vec2 vTexCoord;
layout(location = 2) out vec4 vColor;

out gl_PerVertex {
    vec4 gl_Position;
};

void main() {
#ifdef SPRITE
    gl_Position = mWVP * vec4(in_POSITION0, 1.0);
    vDirection = mat3(mWV) * in_NORMAL0;
    vTexCoord = in_TEXCOORD0;
    vColor = in_COLOR0;
#else
    const vec4 clip = mP * vec4(mat3(mV) * in_POSITION0, 1.0);
    gl_Position = clip.xyww;
    vDirection = in_POSITION0;
    vTexCoord = vec2(0.0);
    vColor = vec4(1.0);
#endif
}
