#version 450
// Effect particle points: three vertices a particle hand their twelve generic values to the
// geometry program, which reads them together as the particle's record.
layout(location = 0) in vec4 in_POSITION0;
layout(location = 1) in vec4 in_BLENDWEIGHT0;
layout(location = 2) in vec4 in_BLENDWEIGHT1;
layout(location = 3) in vec4 in_BLENDINDICES0;
layout(location = 4) in vec4 in_BLENDINDICES1;
layout(location = 5) in vec4 in_NORMAL0;
layout(location = 6) in vec4 in_TANGENT0;
layout(location = 7) in vec4 in_BINORMAL0;
layout(location = 8) in vec4 in_COLOR0;
layout(location = 9) in vec4 in_COLOR1;
layout(location = 10) in vec4 in_TEXCOORD0;
layout(location = 11) in vec4 in_TEXCOORD1;

layout(location = 0) out vec4 vRecord[12];

out gl_PerVertex {
    vec4 gl_Position;
};

void main() {
    vRecord[0] = in_POSITION0;
    vRecord[1] = in_BLENDWEIGHT0;
    vRecord[2] = in_BLENDWEIGHT1;
    vRecord[3] = in_BLENDINDICES0;
    vRecord[4] = in_BLENDINDICES1;
    vRecord[5] = in_NORMAL0;
    vRecord[6] = in_TANGENT0;
    vRecord[7] = in_BINORMAL0;
    vRecord[8] = in_COLOR0;
    vRecord[9] = in_COLOR1;
    vRecord[10] = in_TEXCOORD0;
    vRecord[11] = in_TEXCOORD1;
    gl_Position = vec4(0.0, 0.0, 0.0, 1.0);
}
