#version 450
// Colour filters over a source (unit 0), each from vColourParam:
// COLOUR_CORRECTION: the colour looked up in the correction table (a 256 x 16 strip of 16 blue
// slices of 16 x 16 red-green), mixed in by x.
// HSL (HSL_LIGHTNESS: lightness only): hue turned by x turns, saturation and lightness scaled
// by y and z. HSV (HSV_SATURATION: saturation only): hue turned by x, saturation and value
// scaled by y and z.
// VIGNETTE: darkened towards the corners: x the strength, y the radius where it starts, z the
// width of the fall, the second vector the colour it falls to.
// YUV: the colour as BT.601 luma and chroma (Y, U + 0.5, V + 0.5).
// MIPMAP_TEST: the source over the mip-level test texture, whose levels are coloured apart, by x.
layout(location = 0) in vec2 vTexCoord;

layout(binding = 0) uniform sampler2D tSrc;
#ifdef COLOUR_CORRECTION
layout(binding = 85) uniform sampler2D tColLut;
#endif
#ifdef MIPMAP_TEST
layout(binding = 74) uniform sampler2D tMipmapTest;
#endif

layout(std140, binding = 1) uniform cbColour {
    vec4 vColourParam[2];
};
#pragma initial vColourParam 1 1 1 0 0 0 0 1

layout(location = 0) out vec4 outColor;

vec3 rgbToHsv(vec3 c) {
    const float hi = max(c.r, max(c.g, c.b)), lo = min(c.r, min(c.g, c.b)), d = hi - lo;
    float h = 0.0;
    if (d > 1e-6) {
        if (hi == c.r) h = mod((c.g - c.b) / d, 6.0);
        else if (hi == c.g) h = (c.b - c.r) / d + 2.0;
        else h = (c.r - c.g) / d + 4.0;
    }
    return vec3(h / 6.0, hi > 0.0 ? d / hi : 0.0, hi);
}

vec3 hueToRgb(float h) {
    return clamp(abs(mod(h * 6.0 + vec3(0.0, 4.0, 2.0), 6.0) - 3.0) - 1.0, 0.0, 1.0);
}

vec3 hsvToRgb(vec3 c) {
    return c.z * mix(vec3(1.0), hueToRgb(c.x), c.y);
}

vec3 rgbToHsl(vec3 c) {
    const vec3 hsv = rgbToHsv(c);
    const float hi = max(c.r, max(c.g, c.b)), lo = min(c.r, min(c.g, c.b));
    const float l = (hi + lo) * 0.5;
    const float s = (hi - lo) / max(1.0 - abs(2.0 * l - 1.0), 1e-6);
    return vec3(hsv.x, hi > lo ? s : 0.0, l);
}

vec3 hslToRgb(vec3 c) {
    const float chroma = (1.0 - abs(2.0 * c.z - 1.0)) * c.y;
    return (hueToRgb(c.x) - 0.5) * chroma + c.z;
}

void main() {
    const vec4 src = texture(tSrc, vTexCoord);
    vec3 c = clamp(src.rgb, 0.0, 1.0);
    const vec4 p = vColourParam[0];
#if defined(COLOUR_CORRECTION)
    const float blue = c.b * 15.0;
    const float b0 = floor(blue), b1 = min(b0 + 1.0, 15.0);
    const vec2 rg = (c.rg * 15.0 + 0.5) / vec2(256.0, 16.0);
    const vec3 lo = texture(tColLut, rg + vec2(b0 / 16.0, 0.0)).rgb;
    const vec3 hi = texture(tColLut, rg + vec2(b1 / 16.0, 0.0)).rgb;
    c = mix(c, mix(lo, hi, blue - b0), p.x);
#elif defined(HSL) || defined(HSL_LIGHTNESS)
    vec3 hsl = rgbToHsl(c);
#ifdef HSL_LIGHTNESS
    hsl.z = clamp(hsl.z * p.z, 0.0, 1.0);
#else
    hsl = vec3(fract(hsl.x + p.x), clamp(hsl.y * p.y, 0.0, 1.0), clamp(hsl.z * p.z, 0.0, 1.0));
#endif
    c = hslToRgb(hsl);
#elif defined(HSV) || defined(HSV_SATURATION)
    vec3 hsv = rgbToHsv(c);
#ifdef HSV_SATURATION
    hsv.y = clamp(hsv.y * p.y, 0.0, 1.0);
#else
    hsv = vec3(fract(hsv.x + p.x), clamp(hsv.y * p.y, 0.0, 1.0), clamp(hsv.z * p.z, 0.0, 1.0));
#endif
    c = hsvToRgb(hsv);
#elif defined(VIGNETTE)
    const float r = length(vTexCoord - 0.5) * 1.41421356;
    const float k = smoothstep(p.y, p.y + max(p.z, 1e-4), r) * p.x;
    c = mix(c, vColourParam[1].rgb, k);
#elif defined(YUV)
    const float y = dot(c, vec3(0.299, 0.587, 0.114));
    c = vec3(y, (c.b - y) * 0.564 + 0.5, (c.r - y) * 0.713 + 0.5);
#elif defined(MIPMAP_TEST)
    c = mix(c, texture(tMipmapTest, vTexCoord).rgb, p.x);
#endif
    outColor = vec4(c, src.a);
}
