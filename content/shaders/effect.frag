#version 450
// Screen distortion: the copy of the screen under the quad (unit 1) sampled a little off the
// pixel's own place, in waves across the quad; the quad's alpha above one half sets how far.
layout(location = 0) in vec4 vColor;
layout(location = 1) in vec2 vTexCoord;
layout(location = 2) in vec4 vClip;

layout(binding = 1) uniform sampler2D tColorTexture;

layout(location = 0) out vec4 outColor;

void main() {
    // The window's origin is its upper left: clip y up is the copy's rows down.
    const vec2 screen = vec2(0.5 + 0.5 * vClip.x / vClip.w, 0.5 - 0.5 * vClip.y / vClip.w);
    const float strength = clamp(vColor.a * 2.0 - 1.0, 0.0, 1.0) * 0.02;
    // The waves die out towards the quad's sides, so its border meets the picture round it.
    const vec2 inside = clamp(min(vTexCoord, 1.0 - vTexCoord), 0.0, 0.5);
    const float fade = smoothstep(0.0, 0.3, min(inside.x, inside.y));
    const vec2 wave = vec2(sin(vTexCoord.y * 31.4159), cos(vTexCoord.x * 31.4159)) * strength * fade;
    // A pixel of the layer covers about two of the copy each way: four taps over it keep thin
    // lines whole instead of broken into dashes.
    const vec2 p = screen + wave, dx = dFdx(screen) * 0.25, dy = dFdy(screen) * 0.25;
    const vec3 c = texture(tColorTexture, p + dx + dy).rgb + texture(tColorTexture, p + dx - dy).rgb +
                   texture(tColorTexture, p - dx + dy).rgb + texture(tColorTexture, p - dx - dy).rgb;
    outColor = vec4(c * 0.25, 1.0);
}
