#version 450
// A high-range source brought to the display's range: exposure first, then the curve of
// REINHARD, ACES, HABLE or a plain clamp; SCALE only scales, SCALE_REMAP then maps
// [vToneMap.z, vToneMap.w] to [0, 1].
layout(location = 0) in vec2 vTexCoord;

layout(binding = 0) uniform sampler2D tSrc;

layout(std140, binding = 1) uniform cbToneMap {
    vec4 vToneMap; // x exposure, y white point, z and w the remap's low and high ends
};
#pragma initial vToneMap 1 1 0 1

layout(location = 0) out vec4 outColor;

vec3 hable(vec3 x) {
    const float a = 0.15, b = 0.50, c = 0.10, d = 0.20, e = 0.02, f = 0.30;
    return ((x * (a * x + c * b) + d * e) / (x * (a * x + b) + d * f)) - e / f;
}

void main() {
    const vec4 src = texture(tSrc, vTexCoord);
    vec3 c = src.rgb * vToneMap.x;
#if defined(REINHARD)
    const float white2 = max(vToneMap.y * vToneMap.y, 1e-4);
    c = c * (1.0 + c / white2) / (1.0 + c);
#elif defined(ACES)
    c = clamp((c * (2.51 * c + 0.03)) / (c * (2.43 * c + 0.59) + 0.14), 0.0, 1.0);
#elif defined(HABLE)
    c = hable(c * 2.0) / hable(vec3(max(vToneMap.y, 1e-3)));
#elif defined(SCALE_REMAP)
    c = (c - vToneMap.z) / max(vToneMap.w - vToneMap.z, 1e-4);
#elif !defined(SCALE)
    c = min(c, vec3(1.0));
#endif
    outColor = vec4(clamp(c, 0.0, 1.0), src.a);
}
