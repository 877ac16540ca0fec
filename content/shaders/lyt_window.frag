#version 450
// Window frames: the frame sprite's slices (tex0) are drawn as they are, except where the mask
// (tFndMask, by its alpha over the frame's texture coordinates) lets the fill through. The fill
// is the base layer, spread over the frame at its sub-rectangle, with the two blend layers
// combined over it. A layer's mode: 0 over by its alpha, 1 add, 2 subtract, 3 screen,
// 4 multiply; a missing layer is white and multiplies, so it changes nothing, and a missing
// mask is transparent, so the frame shows alone.
layout(location = 0) in vec4 vColor;
layout(location = 1) in vec2 vTexCoord;
layout(location = 2) in vec2 vFrameCoord;

layout(binding = 0) uniform sampler2D tFnd;
layout(binding = 1) uniform sampler2D tFndMask;
layout(binding = 2) uniform sampler2D tFndBlend1;
layout(binding = 3) uniform sampler2D tFndBlend2;
layout(binding = 4) uniform sampler2D tex0;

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
    vec4 fill = combine(vec4(1.0), texture(tFnd, baseCoord), vFnd[1].w);
    fill = combine(fill, texture(tFndBlend1, vFrameCoord), vFnd[3].y);
    fill = combine(fill, texture(tFndBlend2, vFrameCoord), vFnd[3].w);
    vec4 c = mix(texture(tex0, vTexCoord), fill, texture(tFndMask, vTexCoord).a);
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
