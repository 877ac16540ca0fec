#version 450
// The model's screen motion since the frame before, in texture units (down is +y), which the
// motion blur follows back.
layout(location = 0) in vec4 vNow;
layout(location = 1) in vec4 vBefore;

layout(location = 0) out vec4 outColor;

void main() {
    const vec2 d = vNow.xy / vNow.w - vBefore.xy / vBefore.w;
    outColor = vec4(d.x * 0.5, -d.y * 0.5, 0.0, 1.0);
}
