#version 450
// GPU particles, update pass: each record in as a point, handed whole to the geometry stage.
layout(location = 0) in vec3 in_POSITION0;
layout(location = 1) in vec4 in_COLOR0;
layout(location = 2) in vec4 in_COLOR1;
layout(location = 3) in vec4 in_TEXCOORD0;
layout(location = 4) in vec4 in_TEXCOORD1;
layout(location = 5) in vec4 in_TEXCOORD2;
layout(location = 6) in vec4 in_TEXCOORD3;
layout(location = 7) in vec4 in_TEXCOORD4;
layout(location = 8) in vec4 in_TEXCOORD5;
layout(location = 9) in vec4 in_TEXCOORD6;
layout(location = 10) in vec4 in_TEXCOORD7;

layout(location = 0) out vec3 vPosition;
layout(location = 1) out vec4 vRecord[10];

out gl_PerVertex {
    vec4 gl_Position;
};

void main() {
    vPosition = in_POSITION0;
    vRecord[0] = in_COLOR0;
    vRecord[1] = in_COLOR1;
    vRecord[2] = in_TEXCOORD0;
    vRecord[3] = in_TEXCOORD1;
    vRecord[4] = in_TEXCOORD2;
    vRecord[5] = in_TEXCOORD3;
    vRecord[6] = in_TEXCOORD4;
    vRecord[7] = in_TEXCOORD5;
    vRecord[8] = in_TEXCOORD6;
    vRecord[9] = in_TEXCOORD7;
    gl_Position = vec4(0.0);
}
