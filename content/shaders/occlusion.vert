#version 450
// A model's query box or silhouette in the camera's clip space (mWVP); SKINNED blends four bones
// of the palette, as the shadow caster does.
layout(location = 0) in vec3 in_POSITION0;
#ifdef SKINNED
layout(location = 1) in vec4 in_BLENDWEIGHT0;
layout(location = 3) in vec4 in_BLENDINDICES0;
#endif

layout(std140, binding = 0) uniform cbOcclusion {
    mat4 mWVP;
};

#ifdef SKINNED
// Row-vector bone matrices, three rows each.
layout(std140, binding = 1) uniform cbPalette {
    vec4 mPallet[192];
};
#endif

out gl_PerVertex {
    vec4 gl_Position;
};

void main() {
    vec4 position = vec4(in_POSITION0, 1.0);
#ifdef SKINNED
    const ivec4 index = ivec4(in_BLENDINDICES0);
    vec3 p = vec3(0.0);
    for (int k = 0; k < 4; ++k) {
        const int i = index[k];
        p += in_BLENDWEIGHT0[k] *
             vec3(dot(mPallet[i * 3], position), dot(mPallet[i * 3 + 1], position), dot(mPallet[i * 3 + 2], position));
    }
    position = vec4(p, 1.0);
#endif
    gl_Position = mWVP * position;
}
