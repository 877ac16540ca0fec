#version 450
// A text cache cell put back with its alpha moved by fAlphaOffset.
layout(location = 0) in vec4 vColor;
layout(location = 1) in vec2 vTexCoord;

layout(binding = 0) uniform sampler2D tex0;

layout(std140, binding = 1) uniform cbTextCompositSeparate {
    vec4 fAlphaOffset; // x
};

layout(location = 0) out vec4 outColor;

void main() {
    vec4 c = texture(tex0, vTexCoord);
    vec3 rgb = c.a > 0.0 ? c.rgb / c.a : vec3(0.0);
    outColor = vec4(rgb, clamp(c.a + fAlphaOffset.x, 0.0, 1.0)) * vColor;
}
