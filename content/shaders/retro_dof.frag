#version 450
// Depth of field drawn over the sharp scene: the blurred picture (unit 0) blends in by the value
// of the second input (unit 1: a mask of how far each row lies from the focus, or the scene's
// depth), read FocusPosY.x half-screens lower, times the strength FocusPosY.y.
layout(location = 0) in vec2 vTexCoord;

layout(std140, binding = 1) uniform cbDepthOfField {
    vec4 FocusPosY;
};

layout(binding = 0) uniform sampler2D tBlurred;
layout(binding = 1) uniform sampler2D tDepth;

layout(location = 0) out vec4 outColor;

void main() {
    const float away = texture(tDepth, vec2(vTexCoord.x, clamp(vTexCoord.y - 0.5 * FocusPosY.x, 0.0, 1.0))).r;
    const float amount = clamp(away * FocusPosY.y, 0.0, 1.0);
    outColor = vec4(texture(tBlurred, vTexCoord).rgb, amount);
}
