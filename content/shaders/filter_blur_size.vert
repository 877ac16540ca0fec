#version 450
// The box filter's full-screen quad (the built-in geometry's last entry); the blur size (in
// source texels) (x) is read here and handed on.
layout(location = 0) in vec3 in_POSITION0;
layout(location = 7) in vec2 in_TEXCOORD0;

layout(std140, binding = 0) uniform cbBoxFilter {
    vec4 vBlurSize;
};

layout(location = 0) out vec2 vTexCoord;
layout(location = 1) flat out float vSize;

out gl_PerVertex {
    vec4 gl_Position;
};

void main() {
    vTexCoord = in_TEXCOORD0;
    vSize = vBlurSize.x;
    gl_Position = vec4(in_POSITION0.xy, 0.0, 1.0);
}
