#version 450
// Blurs over a source (unit 0), each from vBlurParam:
// RADIAL: taps towards the centre x-y (texture units) out to the share z of the distance;
// WEIGHTED makes nearer taps count more.
// MOTION: taps along the pixel's velocity (the velocity map, texture units per frame) times x.
// MOTION_DOWNSAMPLE: the longest velocity of the 2 x 2 source texels under the pixel.
// VELOCITY_BLUR: the longest velocity among the 3 x 3 neighbours, so a moving edge blurs over
// what lies behind it.
// FEEDBACK: the source mixed with the frame before (unit 1) by x.
// UNSHARP_X and UNSHARP_Y: one axis of a 9-tap Gaussian; UNSHARP_MASK: the source sharpened by
// x times its difference from the blur (unit 1).
// GAUSS_SPARSE: a 13-tap Gaussian disc in one pass, x texels apart.
// DIFFUSION_1: the share of the source above the threshold x (the glow's light);
// DIFFUSION_2: a four-tap box of it, x texels apart; DIFFUSION_3: the glow (unit 1) screened
// over the source by y.
// DOF_SIMPLE and DOF_VIEWPOS: the source mixed with its blur (unit 1) by the distance from the
// focus x, sharp out to y and fully blurred at y + z; DOF_SIMPLE measures in the depth map's
// own values (0 to 1), DOF_VIEWPOS in view depth through the inverse projection.
layout(location = 0) in vec2 vTexCoord;

layout(binding = 0) uniform sampler2D tSrc;
#if defined(FEEDBACK) || defined(UNSHARP_MASK) || defined(DIFFUSION_3) || defined(DOF_SIMPLE) || defined(DOF_VIEWPOS)
layout(binding = 1) uniform sampler2D tSrc1;
#endif
#if defined(MOTION)
layout(binding = 71) uniform sampler2D tGBufferVelocityMap;
#endif
#if defined(DOF_SIMPLE) || defined(DOF_VIEWPOS)
layout(binding = 69) uniform sampler2D tGBufferDepthMap;
#endif

layout(std140, binding = 1) uniform cbBlur {
    vec4 vBlurParam;
#ifdef DOF_VIEWPOS
    mat4 mPI;
#endif
};
#pragma initial vBlurParam 0.5 0.5 0.1 0

layout(location = 0) out vec4 outColor;

const int kTaps = 8;

vec4 along(vec2 step) {
    vec4 sum = vec4(0.0);
    for (int i = 0; i < kTaps; ++i)
        sum += texture(tSrc, vTexCoord + step * (float(i) / float(kTaps - 1) - 0.5));
    return sum / float(kTaps);
}

void main() {
    const vec2 texel = 1.0 / vec2(textureSize(tSrc, 0));
    const vec4 p = vBlurParam;
#if defined(RADIAL)
    const vec2 to = (p.xy - vTexCoord) * p.z;
    vec4 sum = vec4(0.0);
    float total = 0.0;
    for (int i = 0; i < kTaps; ++i) {
        const float t = float(i) / float(kTaps);
#ifdef WEIGHTED
        const float w = 1.0 - t;
#else
        const float w = 1.0;
#endif
        sum += texture(tSrc, vTexCoord + to * t) * w;
        total += w;
    }
    outColor = sum / total;
#elif defined(MOTION)
    const vec2 v = texture(tGBufferVelocityMap, vTexCoord).rg * p.x;
    outColor = along(v);
#elif defined(MOTION_DOWNSAMPLE) || defined(VELOCITY_BLUR)
#ifdef MOTION_DOWNSAMPLE
    const int lo = 0, hi = 1;
    const vec2 base = vTexCoord - 0.5 * texel;
#else
    const int lo = -1, hi = 1;
    const vec2 base = vTexCoord;
#endif
    vec2 longest = vec2(0.0);
    for (int y = lo; y <= hi; ++y)
        for (int x = lo; x <= hi; ++x) {
            const vec2 v = texture(tSrc, base + vec2(x, y) * texel).rg;
            if (dot(v, v) > dot(longest, longest)) longest = v;
        }
    outColor = vec4(longest, 0.0, 1.0);
#elif defined(FEEDBACK)
    outColor = mix(texture(tSrc, vTexCoord), texture(tSrc1, vTexCoord), clamp(p.x, 0.0, 1.0));
#elif defined(UNSHARP_X) || defined(UNSHARP_Y)
#ifdef UNSHARP_X
    const vec2 dir = vec2(texel.x, 0.0);
#else
    const vec2 dir = vec2(0.0, texel.y);
#endif
    const float w[5] = float[5](0.227027, 0.194595, 0.121622, 0.054054, 0.016216);
    vec4 sum = texture(tSrc, vTexCoord) * w[0];
    for (int i = 1; i < 5; ++i)
        sum += (texture(tSrc, vTexCoord + dir * float(i)) + texture(tSrc, vTexCoord - dir * float(i))) * w[i];
    outColor = sum;
#elif defined(UNSHARP_MASK)
    const vec4 src = texture(tSrc, vTexCoord);
    outColor = vec4(max(src.rgb + (src.rgb - texture(tSrc1, vTexCoord).rgb) * p.x, 0.0), src.a);
#elif defined(GAUSS_SPARSE)
    const vec3 taps[13] = vec3[13](vec3(0, 0, 0.16), vec3(1, 0, 0.1), vec3(-1, 0, 0.1), vec3(0, 1, 0.1),
                                   vec3(0, -1, 0.1), vec3(1, 1, 0.06), vec3(-1, 1, 0.06), vec3(1, -1, 0.06),
                                   vec3(-1, -1, 0.06), vec3(2, 0, 0.05), vec3(-2, 0, 0.05), vec3(0, 2, 0.05),
                                   vec3(0, -2, 0.05));
    vec4 sum = vec4(0.0);
    float total = 0.0;
    for (int i = 0; i < 13; ++i) {
        sum += texture(tSrc, vTexCoord + taps[i].xy * texel * max(p.x, 0.0)) * taps[i].z;
        total += taps[i].z;
    }
    outColor = sum / total;
#elif defined(DIFFUSION_1)
    const vec4 src = texture(tSrc, vTexCoord);
    outColor = vec4(max(src.rgb - p.x, 0.0) / max(1.0 - p.x, 1e-4), src.a);
#elif defined(DIFFUSION_2)
    const vec2 d = texel * max(p.x, 0.0);
    outColor = (texture(tSrc, vTexCoord + vec2(-d.x, -d.y)) + texture(tSrc, vTexCoord + vec2(d.x, -d.y)) +
                texture(tSrc, vTexCoord + vec2(-d.x, d.y)) + texture(tSrc, vTexCoord + d)) * 0.25;
#elif defined(DIFFUSION_3)
    const vec4 src = texture(tSrc, vTexCoord);
    const vec3 glow = texture(tSrc1, vTexCoord).rgb * p.y;
    outColor = vec4(1.0 - (1.0 - src.rgb) * (1.0 - clamp(glow, 0.0, 1.0)), src.a);
#elif defined(DOF_SIMPLE) || defined(DOF_VIEWPOS)
    const float d = texture(tGBufferDepthMap, vTexCoord).r;
#ifdef DOF_SIMPLE
    const float z = d;
#else
    const vec4 view = mPI * vec4(vTexCoord.x * 2.0 - 1.0, 1.0 - vTexCoord.y * 2.0, d, 1.0);
    const float z = -view.z / view.w;
#endif
    const float k = smoothstep(p.y, p.y + max(p.z, 1e-4), abs(z - p.x));
    outColor = mix(texture(tSrc, vTexCoord), texture(tSrc1, vTexCoord), k);
#else
#error "blur.frag: no mode defined"
#endif
}
