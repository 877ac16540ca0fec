#version 450
// Where the mask is opaque the panes drawn since the copy stay; where it is clear the copy
// (the frame before them) comes back, so they are cut to the mask's shape.
layout(location = 0) in vec4 vColor;
layout(location = 1) in vec2 vTexCoord;
layout(location = 2) in vec2 vCopyCoord;

layout(binding = 0) uniform sampler2D tex0;
layout(binding = 1) uniform sampler2D tex1;

layout(location = 0) out vec4 outColor;

void main() {
    const float coverage = texture(tex0, vTexCoord).a * vColor.a;
    outColor = vec4(texture(tex1, vCopyCoord).rgb, 1.0 - coverage);
}
