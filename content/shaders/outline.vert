#version 450
// A model's outline as its back faces pushed out along the normals (the draw culls the front
// faces): by vOutlineParam.x in view units, or with SCREEN_WIDTH by x pixels of the target
// (y and z its width and height), the same on screen at any distance. VERTEX_COLOUR takes the
// mesh's vertex colours into the outline's colour.
layout(location = 0) in vec3 in_POSITION0;
layout(location = 5) in vec3 in_NORMAL0;
#ifdef VERTEX_COLOUR
layout(location = 6) in vec4 in_COLOR0;
#endif

layout(std140, binding = 0) uniform cbOutline {
    mat4 mWV;
    mat4 mP;
    vec4 vOutlineParam;
};
#pragma initial vOutlineParam 0.02 1280 720 0

layout(location = 0) out vec4 vColor;
layout(location = 1) out vec4 vScreenPos;

out gl_PerVertex {
    vec4 gl_Position;
};

void main() {
    const vec3 p = (mWV * vec4(in_POSITION0, 1.0)).xyz;
    const vec3 n = normalize(mat3(mWV) * in_NORMAL0);
#ifdef SCREEN_WIDTH
    vec4 clip = mP * vec4(p, 1.0);
    const vec2 dir = (mP * vec4(n, 0.0)).xy;
    const float len = length(dir);
    if (len > 1e-6) clip.xy += dir / len * vOutlineParam.x * 2.0 / vOutlineParam.yz * clip.w;
    gl_Position = clip;
#else
    gl_Position = mP * vec4(p + n * vOutlineParam.x, 1.0);
#endif
#ifdef VERTEX_COLOUR
    vColor = in_COLOR0;
#else
    vColor = vec4(1.0);
#endif
    vScreenPos = gl_Position;
}
