#version 450
// What a shadow map keeps of a caster: its depth (the target's depth alone), FLOAT2 the depth
// and its square for filtered maps, HALF the depth in a colour target, MATERIALID the caster's
// material id; ALPHA drops texels below the alpha reference.
layout(location = 0) in vec2 vTexCoord;
layout(location = 1) in vec2 vDepth;

#ifdef ALPHA
layout(binding = 0) uniform sampler2D tex0;
#endif

layout(std140, binding = 1) uniform cbShadowCaster {
    vec4 vShadowParam; // x alpha reference, y material id
};

layout(location = 0) out vec4 outColor;

void main() {
#ifdef ALPHA
    if (texture(tex0, vTexCoord).a < vShadowParam.x) discard;
#endif
    const float depth = vDepth.x / max(vDepth.y, 1e-6) * 0.5 + 0.5;
#if defined(FLOAT2)
    outColor = vec4(depth, depth * depth, 0.0, 1.0);
#elif defined(MATERIALID)
    outColor = vec4(vShadowParam.y / 255.0, 0.0, 0.0, 1.0);
#else
    outColor = vec4(depth, 0.0, 0.0, 1.0);
#endif
}
