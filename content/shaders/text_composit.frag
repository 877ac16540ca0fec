#version 450
// A text cache cell drawn as one picture. The text was blended over a clear cell, so its colours
// carry their coverage already: divided out here, the usual blend weighs them once.
layout(location = 0) in vec4 vColor;
layout(location = 1) in vec2 vTexCoord;

layout(binding = 0) uniform sampler2D tex0;

layout(location = 0) out vec4 outColor;

void main() {
    vec4 c = texture(tex0, vTexCoord);
    vec3 rgb = c.a > 0.0 ? c.rgb / c.a : vec3(0.0);
    outColor = vec4(rgb, c.a) * vColor;
}
