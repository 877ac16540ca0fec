#version 450
// Sources put together in one pass: the sum of two sources (SOURCES_<n>: n of them) (each times its tint with TINT,
// and its weight with WEIGHTS), the product of two (MUL), the second taken from the first
// (INV_SUB), or the second over the first by its alpha (BLEND).
#if defined(SOURCES_8)
#define COUNT 8
#elif defined(SOURCES_7)
#define COUNT 7
#elif defined(SOURCES_6)
#define COUNT 6
#elif defined(SOURCES_5)
#define COUNT 5
#elif defined(SOURCES_4)
#define COUNT 4
#elif defined(SOURCES_3)
#define COUNT 3
#else
#define COUNT 2
#endif
layout(location = 0) in vec2 vTexCoord;

layout(binding = 0) uniform sampler2D tSrc0;
layout(binding = 1) uniform sampler2D tSrc1;
#if COUNT > 2
layout(binding = 2) uniform sampler2D tSrc2;
#endif
#if COUNT > 3
layout(binding = 3) uniform sampler2D tSrc3;
#endif
#if COUNT > 4
layout(binding = 4) uniform sampler2D tSrc4;
#endif
#if COUNT > 5
layout(binding = 5) uniform sampler2D tSrc5;
#endif
#if COUNT > 6
layout(binding = 6) uniform sampler2D tSrc6;
#endif
#if COUNT > 7
layout(binding = 7) uniform sampler2D tSrc7;
#endif

layout(std140, binding = 1) uniform cbCombine {
    vec4 vTint[8];
    vec4 vWeight[2]; // eight weights, four to a row
};

layout(location = 0) out vec4 outColor;

vec4 fetch(int i) {
    switch (i) {
#if COUNT > 2
    case 2: return texture(tSrc2, vTexCoord);
#endif
#if COUNT > 3
    case 3: return texture(tSrc3, vTexCoord);
#endif
#if COUNT > 4
    case 4: return texture(tSrc4, vTexCoord);
#endif
#if COUNT > 5
    case 5: return texture(tSrc5, vTexCoord);
#endif
#if COUNT > 6
    case 6: return texture(tSrc6, vTexCoord);
#endif
#if COUNT > 7
    case 7: return texture(tSrc7, vTexCoord);
#endif
    case 1: return texture(tSrc1, vTexCoord);
    default: return texture(tSrc0, vTexCoord);
    }
}

vec4 source(int i) {
    vec4 c = fetch(i);
#ifdef TINT
    c *= vTint[i];
#endif
#ifdef WEIGHTS
    c *= vWeight[i / 4][i % 4];
#endif
    return c;
}

void main() {
#if defined(MUL)
    outColor = source(0) * source(1);
#elif defined(INV_SUB)
    outColor = max(source(0) - source(1), vec4(0.0));
#elif defined(BLEND)
    const vec4 under = source(0), over = source(1);
    outColor = vec4(mix(under.rgb, over.rgb, over.a), max(under.a, over.a));
#else
    vec4 sum = vec4(0.0);
    for (int i = 0; i < COUNT; ++i)
        sum += source(i);
    outColor = sum;
#endif
}
