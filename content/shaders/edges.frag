#version 450
// Outlines found on the screen. OUTLINE_FILTER: where the view depth of a pixel and its four
// neighbours differ by more than the share vEdgeParam.x of its own, the edge in vEdgeParam's
// colour (the second vector); OUTLINE_FILTER_LIGHT does the same on the frame's luma (unit 0)
// with the threshold y. OUTLINE_COMPOSITE puts an outline target (unit 1) over the frame by
// its alpha times vEdgeParam[1].a.
layout(location = 0) in vec2 vTexCoord;

layout(binding = 0) uniform sampler2D tSrc;
#ifdef OUTLINE_FILTER
layout(binding = 69) uniform sampler2D tGBufferDepthMap;
#endif
#ifdef OUTLINE_COMPOSITE
layout(binding = 1) uniform sampler2D tOutline;
#endif

layout(std140, binding = 1) uniform cbEdge {
    vec4 vEdgeParam[2];
#ifdef OUTLINE_FILTER
    mat4 mPI;
#endif
};
#pragma initial vEdgeParam 0.05 0.2 0 0 0 0 0 1

layout(location = 0) out vec4 outColor;

#ifdef OUTLINE_FILTER
float value(vec2 uv) {
    const vec4 v = mPI * vec4(uv.x * 2.0 - 1.0, 1.0 - uv.y * 2.0, texture(tGBufferDepthMap, uv).r, 1.0);
    return -v.z / v.w;
}
#else
float value(vec2 uv) {
    return dot(texture(tSrc, uv).rgb, vec3(0.299, 0.587, 0.114));
}
#endif

void main() {
    const vec4 src = texture(tSrc, vTexCoord);
#ifdef OUTLINE_COMPOSITE
    const vec4 line = texture(tOutline, vTexCoord);
    outColor = vec4(mix(src.rgb, line.rgb, line.a * vEdgeParam[1].a), src.a);
#else
    const vec2 texel = 1.0 / vec2(textureSize(tSrc, 0));
    const float c = value(vTexCoord);
    float most = 0.0;
    for (int i = 0; i < 4; ++i) {
        const vec2 d = vec2(i == 0 ? 1 : i == 1 ? -1 : 0, i == 2 ? 1 : i == 3 ? -1 : 0) * texel;
        most = max(most, abs(value(vTexCoord + d) - c));
    }
#ifdef OUTLINE_FILTER
    const bool edge = most > vEdgeParam[0].x * c;
#else
    const bool edge = most > vEdgeParam[0].y;
#endif
    outColor = edge ? vec4(mix(src.rgb, vEdgeParam[1].rgb, vEdgeParam[1].a), src.a) : src;
#endif
}
