#version 450
// SKYBOX: the environment cube (unit 76) along the box's direction. CUBE: a sprite coloured
// from a cube texture (unit 0) along its view-space normal. TEX3D: a sprite coloured from a 3D
// texture (unit 0) at its texture coordinate in the slice vSliceParam.x (0 to 1). All times the
// vertex colour.
layout(location = 0) in vec3 vDirection;
layout(location = 1) in vec2 vTexCoord;
layout(location = 2) in vec4 vColor;

#if defined(SKYBOX)
layout(binding = 76) uniform samplerCube tEnvironmentCubeMap;
#elif defined(CUBE)
layout(binding = 0) uniform samplerCube tex0;
#else
layout(binding = 0) uniform sampler3D tex0;
layout(std140, binding = 1) uniform cbSlice {
    vec4 vSliceParam;
};
#endif

layout(location = 0) out vec4 outColor;

void main() {
#if defined(SKYBOX)
    outColor = texture(tEnvironmentCubeMap, vDirection);
#elif defined(CUBE)
    outColor = texture(tex0, vDirection) * vColor;
#else
    outColor = texture(tex0, vec3(vTexCoord, vSliceParam.x)) * vColor;
#endif
}
