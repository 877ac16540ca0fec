#version 450
// Depth of field on the screen's rows: the sharp picture (unit 0) at the focus row
// FocusPosY.x, the blurred one (unit 1) from FocusPosY.y rows of picture height away.
layout(location = 0) in vec2 vTexCoord;

layout(std140, binding = 1) uniform cbDepthOfField {
    vec4 FocusPosY;
};

layout(binding = 0) uniform sampler2D tSharp;
layout(binding = 1) uniform sampler2D tBlurred;

layout(location = 0) out vec4 outColor;

void main() {
    const float row = 1.0 - vTexCoord.y;
    const float amount = clamp(abs(row - FocusPosY.x) / max(FocusPosY.y, 1.0e-4), 0.0, 1.0);
    outColor = mix(texture(tSharp, vTexCoord), texture(tBlurred, vTexCoord), amount);
}
