#version 450
// A decal's box over the geometry buffer: the scene point behind the fragment (depth map and the
// inverse projection) is taken into the decal's box (vViewToLocal, from the vertex stage); a
// point outside the box is no part of the decal. "vDecalParam".w is the projection axis (0:
// the image lies in local x-z, the decal projects along Y; 1: in x-y, along Z); x-z are the
// half extents the decal sends, already in the box's matrix here. The decal texture, times the decal colour, fades out
// towards the far end of the projection. PREPASS writes the decal's coverage alone into the
// pre-pass target.
layout(location = 0) in vec4 vScreenPos;
layout(location = 1) flat in vec4 vColor;
layout(location = 2) flat in mat4 vViewToLocal;

layout(binding = 69) uniform sampler2D tGBufferDepthMap;
#ifndef PREPASS
layout(binding = 0) uniform sampler2D tex0;
#endif

layout(std140, binding = 1) uniform cbDecal {
    mat4 mPI;
    vec4 vDecalParam;
};
#pragma initial vDecalParam 1 1 1 0

layout(location = 0) out vec4 outColor;

void main() {
    const vec2 ndc = vScreenPos.xy / vScreenPos.w;
    const vec2 uv = vec2(ndc.x, -ndc.y) * 0.5 + 0.5;
    const vec4 view = mPI * vec4(ndc, texture(tGBufferDepthMap, uv).r, 1.0);
    // The box's unit coordinates: x and the image's second axis in [-1, 1], the projection
    // depth in [-1, 0].
    const vec3 local = (vViewToLocal * vec4(view.xyz / view.w, 1.0)).xyz;
    const bool alongZ = vDecalParam.w > 0.5;
    const vec2 image = alongZ ? local.xy : local.xz;
    const float depth = alongZ ? local.z : local.y;
    if (any(greaterThan(abs(image), vec2(1.0))) || depth > 0.0 || depth < -1.0) discard;
#ifdef PREPASS
    outColor = vec4(1.0);
#else
    vec4 colour = texture(tex0, image * vec2(0.5, -0.5) + 0.5) * vColor;
    colour.a *= clamp((depth + 1.0) * 4.0, 0.0, 1.0);
    outColor = colour;
#endif
}
