#version 450
// An image's coverage drawn into the single-channel work target, which the outline and blur
// chains spread.
layout(location = 0) in vec4 vColor;
layout(location = 1) in vec2 vTexCoord;

layout(binding = 0) uniform sampler2D tex0;

layout(location = 0) out vec4 outColor;

void main() {
    outColor = vec4(texture(tex0, vTexCoord).a);
}
