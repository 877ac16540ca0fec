#version 450
// GPU particles, draw pass: one quad instance a particle slot, read from the pair's read buffer
// as "sbParticles"; slots past the live records read as empty and collapse to nothing.
layout(std430, binding = 0) readonly buffer sbParticles {
    float records[];
};

layout(std140, binding = 0) uniform cbEfx {
    mat4 mWVP;
};

// The emitter's GPU curve block: a header (4, curve count, 16, 28), then for each curve seven
// words (samples, parameter id, slot, time mode, 1 / period, sample offset, sample bytes) and
// its samples.
layout(std430, binding = 1) readonly buffer gsAnimExt {
    uint curveWords[];
};

// The emitter colour, the record's colour, the reciprocal scale, (frame counter, whether the
// curve block is bound).
layout(std140, binding = 3) uniform gsExt2 {
    vec4 vEmitterColor;
    vec4 vRecordColor;
    vec4 vInverseScale;
    vec4 vFrame;
};

// The camera matrix of the billboard type, then the space matrix.
layout(std140, binding = 4) uniform gsSpace {
    mat4 mCamera;
    mat4 mSpace;
};

// Texture cells: (1, 16, UV sets with cells, 0), then for each UV set (scroll u, v, scale u, v),
// (pattern mode, cells a second, sequence length, 1), (1 / divisions u, v, cells, 1 / cells).
layout(std140, binding = 5) uniform gsTexAnm {
    vec4 vTexAnmHeader;
    vec4 vTexAnm[24];
};

// The emitter's base values (as the update pass has them); the draw reads the life range.
layout(std140, binding = 6) uniform gsExt {
    vec4 vShape;
    vec4 vShapeSize;
    vec4 vDirection;
    vec4 vLifeSpeed;
    vec4 vSize;
    vec4 vColorBase;
    vec4 vExtReserved0;
    vec4 vExtReserved1;
};

layout(location = 0) out vec4 vColor;
layout(location = 1) out vec4 vColor2;
layout(location = 2) out vec2 vTexCoord;

out gl_PerVertex {
    vec4 gl_Position;
};

// The curve of `id` at t (0..1), or `fallback` without one.
float curveValue(uint id, float t, float fallback) {
    if (vFrame.y == 0.0) return fallback;
    uint words = uint(curveWords.length());
    uint at = 4u;
    for (uint i = 0u; i < curveWords[1] && at + 7u <= words; ++i) {
        uint n = curveWords[at];
        if (curveWords[at + 1u] == id && n > 0u && at + 7u + n <= words) {
            float x = clamp(t, 0.0, 1.0) * float(n - 1u);
            uint k = min(uint(floor(x)), n - 1u);
            float a = uintBitsToFloat(curveWords[at + 7u + k]);
            float c = uintBitsToFloat(curveWords[at + 7u + min(k + 1u, n - 1u)]);
            return mix(a, c, x - float(k));
        }
        at += 7u + n;
    }
    return fallback;
}

void main() {
    int b = gl_InstanceID * 44;
    vec2 corner = vec2(float(gl_VertexID & 1), float(gl_VertexID >> 1)) - 0.5;
    vTexCoord = corner + 0.5;
    vColor2 = vec4(0.0);
    if (records[b + 6] != 1.0) {
        vColor = vec4(0.0);
        gl_Position = vec4(0.0, 0.0, 2.0, 1.0);
        return;
    }
    vec3 p = vec3(records[b], records[b + 1], records[b + 2]);
    float age = records[b + 7], life = records[b + 8], size = records[b + 9];
    // A record without a life of its own fades over the emitter's base life.
    if (life <= 0.0) life = vLifeSpeed.x;
    // The base UV set's cell: by life (mode 1), looping (2), once (3), else one at random.
    if (vTexAnmHeader.x == 1.0 && vTexAnm[2].z > 1.0) {
        float cells = vTexAnm[2].z, rate = vTexAnm[1].y / 60.0;
        float mode = vTexAnm[1].x, step = floor(age * rate);
        float cell = mode == 1.0 ? floor(age / max(life, 1.0) * cells)
                   : mode == 2.0 ? mod(step, cells)
                   : mode == 3.0 ? min(step, cells - 1.0)
                                 : floor(records[b + 10] * cells);
        cell = clamp(cell, 0.0, cells - 1.0);
        vec2 inverse = vTexAnm[2].xy;
        float across = floor(1.0 / inverse.x + 0.5);
        vec2 origin = vec2(mod(cell, across), floor(cell / across)) * inverse;
        vTexCoord = origin + vTexCoord * inverse * vTexAnm[0].zw + vTexAnm[0].xy * (age / 60.0);
    }
    vec3 right = vec3(mCamera[0][0], mCamera[1][0], mCamera[2][0]);
    vec3 up = vec3(mCamera[0][1], mCamera[1][1], mCamera[2][1]);
    if (dot(right, right) == 0.0) {
        right = vec3(1.0, 0.0, 0.0);
        up = vec3(0.0, 1.0, 0.0);
    }
    vec3 world = p + (right * corner.x + up * corner.y) * size;
    gl_Position = mWVP * vec4(world, 1.0);
    vec4 c = vec4(records[b + 11], records[b + 12], records[b + 13], records[b + 14]);
    // The alpha curve over the life (768), or a fade over the last third of it.
    float fade = curveValue(768u, age / max(life, 1.0), clamp((life - age) / max(life * 0.33, 1.0), 0.0, 1.0));
    vColor = c * vEmitterColor * vRecordColor * vec4(1.0, 1.0, 1.0, fade);
}
