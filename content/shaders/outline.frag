#version 450
// The outline in vOutlineColor (times the vertex colour the vertex stage passes). WALL draws
// only where the scene's depth (the depth map) lies in front: the outline of a unit behind a
// wall, seen through it.
layout(location = 0) in vec4 vColor;
layout(location = 1) in vec4 vScreenPos;

#ifdef WALL
layout(binding = 69) uniform sampler2D tGBufferDepthMap;
#endif

layout(std140, binding = 1) uniform cbOutlineColour {
    vec4 vOutlineColor;
};
#pragma initial vOutlineColor 0 0 0 1

layout(location = 0) out vec4 outColor;

void main() {
#ifdef WALL
    const vec3 ndc = vScreenPos.xyz / vScreenPos.w;
    const float scene = texture(tGBufferDepthMap, vec2(ndc.x, -ndc.y) * 0.5 + 0.5).r;
    if (scene >= ndc.z) discard;
#endif
    outColor = vOutlineColor * vColor;
}
