#version 450
// The palette look-up of indexed chip textures: the red channel holds the palette index; the
// palette is 256 packed colours (red in the lowest byte), four to a vector.
layout(location = 0) in vec4 vColor;
layout(location = 1) in vec2 vTexCoord;

layout(binding = 0) uniform sampler2D texIndices;

layout(std140, binding = 1) uniform cbPalette {
    uvec4 vPalette[64];
};

layout(location = 0) out vec4 outColor;

void main() {
    const uint index = uint(texture(texIndices, vTexCoord).r * 255.0 + 0.5) & 255u;
    const uint word = vPalette[index >> 2][index & 3u];
    const vec4 entry = unpackUnorm4x8(word);
    outColor = entry * vColor;
}
