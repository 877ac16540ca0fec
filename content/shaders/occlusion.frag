#version 450
// What a query counts is the samples that pass the depth test; the colour is masked off.
layout(location = 0) out vec4 outColor;

void main() {
    outColor = vec4(1.0);
}
