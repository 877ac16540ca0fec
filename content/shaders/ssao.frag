#version 450
// Ambient occlusion from the geometry buffer: eight samples around the pixel's view position
// (depth map and the inverse projection) within the radius vSsaoParam.x; a sample the scene
// covers (in front of it by more than the bias y) occludes. SSAO_SIMPLE samples a sphere,
// SSAO_LIT the hemisphere over the normal map's normal and weights by how far the sample leans
// along it; SSAO_TEMPORAL mixes the result with the last frame's map (unit 56) by z.
// The result is the remaining light share in red, scaled by the strength w.
layout(location = 0) in vec2 vTexCoord;

layout(binding = 69) uniform sampler2D tGBufferDepthMap;
#ifdef SSAO_LIT
layout(binding = 68) uniform sampler2D tGBufferNormalMap;
#endif
#ifdef SSAO_TEMPORAL
layout(binding = 56) uniform sampler2D tSsaoMap;
#endif

layout(std140, binding = 1) uniform cbSsao {
    mat4 mP;
    mat4 mPI;
    vec4 vSsaoParam;
};
#pragma initial vSsaoParam 0.5 0.02 0.9 1

layout(location = 0) out vec4 outColor;

vec3 viewAt(vec2 uv) {
    const vec4 v = mPI * vec4(uv.x * 2.0 - 1.0, 1.0 - uv.y * 2.0, texture(tGBufferDepthMap, uv).r, 1.0);
    return v.xyz / v.w;
}

void main() {
    const vec3 pos = viewAt(vTexCoord);
    const vec3 kernel[8] = vec3[8](vec3(0.35, 0.1, 0.3), vec3(-0.4, 0.2, 0.5), vec3(0.2, -0.45, 0.25),
                                   vec3(-0.15, -0.3, 0.7), vec3(0.6, 0.4, 0.2), vec3(-0.7, -0.1, 0.35),
                                   vec3(0.1, 0.75, 0.45), vec3(-0.3, 0.55, 0.8));
#ifdef SSAO_LIT
    const vec3 n = normalize(texture(tGBufferNormalMap, vTexCoord).xyz * 2.0 - 1.0);
    const vec3 t = normalize(abs(n.z) < 0.9 ? cross(n, vec3(0.0, 0.0, 1.0)) : cross(n, vec3(1.0, 0.0, 0.0)));
    const mat3 basis = mat3(t, cross(n, t), n);
#endif
    float occluded = 0.0, total = 0.0;
    for (int i = 0; i < 8; ++i) {
#ifdef SSAO_LIT
        const vec3 offset = basis * kernel[i];
        const float w = kernel[i].z;
#else
        // The kernel mirrored every other sample: a whole sphere.
        const vec3 offset = (i & 1) == 0 ? kernel[i] : -kernel[i];
        const float w = 1.0;
#endif
        const vec3 at = pos + offset * vSsaoParam.x;
        const vec4 clip = mP * vec4(at, 1.0);
        const vec2 uv = vec2(clip.x, -clip.y) / clip.w * 0.5 + 0.5;
        const float scene = viewAt(uv).z;
        // Nearer than the radius only: a far wall in front does not darken.
        const float near = smoothstep(0.0, 1.0, vSsaoParam.x / max(abs(pos.z - scene), 1e-4));
        occluded += (scene > at.z + vSsaoParam.y ? 1.0 : 0.0) * near * w;
        total += w;
    }
    float light = 1.0 - occluded / total * vSsaoParam.w;
#ifdef SSAO_TEMPORAL
    light = mix(light, texture(tSsaoMap, vTexCoord).r, vSsaoParam.z);
#endif
    outColor = vec4(vec3(clamp(light, 0.0, 1.0)), 1.0);
}
