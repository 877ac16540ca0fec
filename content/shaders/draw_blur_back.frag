#version 450
// The blurred background behind menus: the blurred picture tinted by the filter's colour.
layout(location = 0) in vec2 vTexCoord;

layout(std140, binding = 1) uniform cbBlurBack {
    vec4 Color;
};

layout(binding = 0) uniform sampler2D tSrc;

layout(location = 0) out vec4 outColor;

void main() {
    outColor = texture(tSrc, vTexCoord) * Color;
}
