#version 450
// The decal's colour over the surfaces its box encloses (the stencil pre-pass picked them);
// PLAIN is the pre-pass and outline program, whose colour is masked or drawn as lines.
layout(location = 0) in vec4 vColor;

layout(location = 0) out vec4 outColor;

void main() {
    outColor = vColor;
}
