#version 450
// The distortion layer's start: the scene's depth (unit 0) into the layer's depth, with a
// clear colour.
layout(location = 0) in vec2 vTexCoord;

layout(binding = 0) uniform sampler2D tDepth;

layout(location = 0) out vec4 outColor;

void main() {
    outColor = vec4(0.0);
    gl_FragDepth = texture(tDepth, vTexCoord).r;
}
