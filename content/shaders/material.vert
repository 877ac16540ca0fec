#version 450
// The standard material's vertex stage, one program per variant key (the draw state's bits): 0
// and 1 one and two textures (their coordinates), 3 the screen texture (the fragment's place on
// the screen), 5-7 skinning over the bone palette with one, two or four weights, 11 the mesh's
// vertex colours, 22 the material's normals (into view space).
#if defined(KEY_BIT_5) || defined(KEY_BIT_6) || defined(KEY_BIT_7)
#define SKINNED 1
#endif

// Only the inputs a variant reads: the program keeps no others.
layout(location = 0) in vec3 in_POSITION0;
#if defined(KEY_BIT_6) || defined(KEY_BIT_7)
layout(location = 1) in vec4 in_BLENDWEIGHT0;
#endif
#ifdef SKINNED
layout(location = 3) in vec4 in_BLENDINDICES0;
#endif
#ifdef KEY_BIT_22
layout(location = 5) in vec3 in_NORMAL0;
#endif
#ifdef KEY_BIT_11
layout(location = 6) in vec4 in_COLOR0;
#endif
#ifdef KEY_BIT_0
layout(location = 7) in vec2 in_TEXCOORD0;
#endif
#ifdef KEY_BIT_1
layout(location = 11) in vec2 in_TEXCOORD1;
#endif

layout(std140, binding = 0) uniform cbMaterialVertex {
    mat4 mW;
    mat4 mWV;
    mat4 mWVP;
    vec4 vModifierColor;
    vec4 vDiffuseColor;
    vec4 vTexCoordOfs;
    vec4 vTexCoordScl;
};

#ifdef SKINNED
// Row-vector bone matrices, three rows each.
layout(std140, binding = 1) uniform cbPalette {
    vec4 mPallet[192];
};
#endif

#ifdef EFX_MODEL
// An effect model particle's blocks: the camera offset in view space (w: the record's value),
// and eight texture layers' offset and scale, and rotation and pivot (layer 0 moves the first
// coordinates).
layout(std140, binding = 4) uniform vExt {
    vec4 vCameraOffset;
};
layout(std140, binding = 5) uniform vTexOfsScl {
    vec4 vLayerOfsScl[8];
};
layout(std140, binding = 6) uniform vTexRot {
    vec4 vLayerRot[8];
};
// The vertex-animation layer: ages, record words, then (row 3) its values 1-4; value 1 swells
// the model along its normals.
layout(std140, binding = 7) uniform vMph {
    vec4 vMorphLayer[6];
};
// The layer's morph texture: its red channel, times value 2, swells the model further.
layout(binding = 40) uniform sampler2D tMph;
#endif

layout(location = 0) out vec4 vColor;
layout(location = 1) out vec4 vTexCoord;
layout(location = 2) out vec3 vViewPos;
layout(location = 3) out vec3 vViewNormal;
layout(location = 4) out vec4 vScreenPos;

out gl_PerVertex {
    vec4 gl_Position;
};

#ifdef SKINNED
vec3 bone(int i, vec4 p) {
    return vec3(dot(mPallet[i * 3], p), dot(mPallet[i * 3 + 1], p), dot(mPallet[i * 3 + 2], p));
}
#endif

void main() {
    vec4 position = vec4(in_POSITION0, 1.0);
#ifdef KEY_BIT_22
    vec4 normal = vec4(in_NORMAL0, 0.0);
#else
    vec4 normal = vec4(0.0, 0.0, 1.0, 0.0);
#endif
#ifdef EFX_MODEL
    position.xyz += normal.xyz * (vMorphLayer[3].x + textureLod(tMph, vec2(0.5), 0.0).r * vMorphLayer[3].y);
#endif
#ifdef SKINNED
    ivec4 index = ivec4(in_BLENDINDICES0);
#if defined(KEY_BIT_7)
    vec4 weight = in_BLENDWEIGHT0;
#elif defined(KEY_BIT_6)
    vec4 weight = vec4(in_BLENDWEIGHT0.x, 1.0 - in_BLENDWEIGHT0.x, 0.0, 0.0);
#else
    vec4 weight = vec4(1.0, 0.0, 0.0, 0.0);
#endif
    vec3 p = vec3(0.0), n = vec3(0.0);
    for (int k = 0; k < 4; ++k) {
        if (weight[k] == 0.0) continue;
        p += bone(index[k], position) * weight[k];
        n += bone(index[k], normal) * weight[k];
    }
    position = vec4(p, 1.0);
    normal = vec4(n, 0.0);
#endif
    // The engine's matrices are row-major for row vectors: as GLSL columns they apply from the left.
    gl_Position = mWVP * position;
    vViewPos = (mWV * position).xyz;
#ifdef EFX_MODEL
    vViewPos += vCameraOffset.xyz;
#endif
#ifdef KEY_BIT_22
    vViewNormal = normalize((mWV * normal).xyz);
#else
    vViewNormal = vec3(0.0, 0.0, 1.0);
#endif
    vColor = vModifierColor * vDiffuseColor;
#ifdef KEY_BIT_11
    vColor *= in_COLOR0;
#endif
    vTexCoord = vec4(0.0);
#ifdef KEY_BIT_0
    vTexCoord.xy = in_TEXCOORD0 * vTexCoordScl.xy + vTexCoordOfs.xy;
#endif
#if defined(EFX_MODEL) && defined(KEY_BIT_0)
    vec2 about = vTexCoord.xy - vLayerRot[0].yz;
    float c = cos(vLayerRot[0].x), s = sin(vLayerRot[0].x);
    vTexCoord.xy = vec2(c * about.x - s * about.y, s * about.x + c * about.y) * vLayerOfsScl[0].zw + vLayerRot[0].yz +
                   vLayerOfsScl[0].xy;
#endif
#ifdef KEY_BIT_1
    vTexCoord.zw = in_TEXCOORD1 * vTexCoordScl.zw + vTexCoordOfs.zw;
#endif
#ifdef KEY_BIT_3
    vScreenPos = gl_Position;
#else
    vScreenPos = vec4(0.0);
#endif
}
