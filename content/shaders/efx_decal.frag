#version 450
// Effect decals: the view ray through the box's face meets the decal's plane (the box's top, the
// particle's position); its place across the box is the texture coordinate. Surfaces inside the
// box are found by the stencil of its volume and the depth test, so this is exact for surfaces
// that lie in that plane and close for ones near it.
layout(location = 0) in vec3 vLocal;
layout(location = 1) flat in vec3 vEye;
layout(location = 2) flat in vec4 vSize;
layout(location = 3) flat in vec4 vColor;

layout(binding = 0) uniform sampler2D tex0;


layout(location = 0) out vec4 outColor;

void main() {
    int base = int(vSize.w);
    vec3 ray = vLocal - vEye;
    float t = abs(ray[base]) > 1e-6 ? -vEye[base] / ray[base] : 1.0;
    vec3 p = vEye + ray * t;
    vec2 across = base == 2 ? p.xy : p.xz;
    vec2 uv = across / vSize.xy + 0.5;
    if (any(lessThan(uv, vec2(0.0))) || any(greaterThan(uv, vec2(1.0)))) discard;
    vec4 c = texture(tex0, uv) * vColor;
    if (c.a <= 0.0) discard;
    outColor = c;
}
