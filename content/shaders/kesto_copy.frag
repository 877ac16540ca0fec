#version 450
// "copy" as a primitive: the source texture on unit 0 under the vertex colour.
layout(location = 0) in vec4 vColor;
layout(location = 1) in vec2 vTexCoord;

layout(binding = 0) uniform sampler2D tSrc;

layout(location = 0) out vec4 outColor;

void main() {
    outColor = texture(tSrc, vTexCoord) * vColor;
}
