#version 450
// Window frames: the frame sprite's slices (unit tFndMask, white without one) cut the base
// layer, which fills the frame at its sub-rectangle; the two blend layers then combine over
// it. A layer's mode: 0 over by its alpha, 1 add, 2 subtract, 3 screen, 4 multiply; a missing
// layer is white and multiplies, so it changes nothing.
layout(location = 0) in vec4 vColor;
layout(location = 1) in vec2 vTexCoord;
layout(location = 2) in vec2 vFrameCoord;

layout(binding = 0) uniform sampler2D tFnd;
layout(binding = 1) uniform sampler2D tFndMask;
layout(binding = 2) uniform sampler2D tFndBlend1;
layout(binding = 3) uniform sampler2D tFndBlend2;

layout(std140, binding = 2) uniform cbWindow {
    vec4 vFnd[4];
};

layout(std140, binding = 1) uniform cbLayout {
    vec4 vColorCorrectParam[2];
};

layout(location = 0) out vec4 outColor;

vec4 combine(vec4 below, vec4 layer, float mode) {
    const int m = int(mode + 0.5);
    if (m == 0) return vec4(mix(below.rgb, layer.rgb, layer.a), below.a);
    if (m == 1) return vec4(min(below.rgb + layer.rgb * layer.a, vec3(1.0)), below.a);
    if (m == 2) return vec4(max(below.rgb - layer.rgb * layer.a, vec3(0.0)), below.a);
    if (m == 3) return vec4(vec3(1.0) - (vec3(1.0) - below.rgb) * (vec3(1.0) - layer.rgb), below.a);
    return below * layer;
}

void main() {
    const vec2 baseCoord = vFrameCoord * vFnd[1].xy;
    vec4 c = combine(vec4(1.0), texture(tFnd, baseCoord), vFnd[1].w);
    c = combine(c, texture(tFndBlend1, vFrameCoord), vFnd[3].y);
    c = combine(c, texture(tFndBlend2, vFrameCoord), vFnd[3].w);
    c.a *= texture(tFndMask, vTexCoord).a;
    c *= vColor;
    const vec4 mixColor = vColorCorrectParam[0];
    const vec2 factors = vColorCorrectParam[1].xy;
    if (mixColor.a != 0.0) c.rgb = c.rgb * (1.0 - mixColor.a) + mixColor.rgb * mixColor.a;
    if (factors.x != 1.0) c.rgb *= factors.x;
    if (factors.y != 1.0) {
        const float grey = dot(c.rgb, vec3(0.299, 0.587, 0.114));
        c.rgb = vec3(grey) + (c.rgb - vec3(grey)) * factors.y;
    }
    outColor = c;
}
