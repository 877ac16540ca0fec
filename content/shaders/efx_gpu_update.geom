#version 450
// GPU particles, update pass: the geometry stage whose output the pair captures. Record 0 is the
// control record (kind 123 at float 6): it carries the emission accumulator (float 18), the
// last frame it emitted on (float 15) and the random seed (float 11), and eleven invocations of
// it emit up to 240 new particles a pass. A particle record (kind 1) ages by the step, falls by
// gravity and moves by its velocity; at the end of its life it is not written again.
//   particle: position; (velocity, kind); (age, life, size, random); colour; zeros.
layout(points, invocations = 11) in;
layout(points, max_vertices = 23) out;

layout(location = 0) in vec3 vPosition[];
layout(location = 1) in vec4 vRecord[][10];

layout(xfb_buffer = 0, xfb_stride = 176) out;
layout(location = 0, xfb_offset = 0) out vec3 oPosition;
layout(location = 1, xfb_offset = 12) out vec4 oRecord0;
layout(location = 2, xfb_offset = 28) out vec4 oRecord1;
layout(location = 3, xfb_offset = 44) out vec4 oRecord2;
layout(location = 4, xfb_offset = 60) out vec4 oRecord3;
layout(location = 5, xfb_offset = 76) out vec4 oRecord4;
layout(location = 6, xfb_offset = 92) out vec4 oRecord5;
layout(location = 7, xfb_offset = 108) out vec4 oRecord6;
layout(location = 8, xfb_offset = 124) out vec4 oRecord7;
layout(location = 9, xfb_offset = 140) out vec4 oRecord8;
layout(location = 10, xfb_offset = 156) out vec4 oRecord9;
layout(location = 11, xfb_offset = 172) out float oLast;

// The emitter's base values: (moving, shape, radius, shape parameter), shape size, (direction,
// spread), (life base, amplitude, speed base, amplitude), (size base, amplitude, count a frame),
// colour.
layout(std140, binding = 3) uniform gsExt {
    vec4 vShape;
    vec4 vShapeSize;
    vec4 vDirection;
    vec4 vLifeSpeed;
    vec4 vSize;
    vec4 vColor;
    vec4 vShapeAngles; // axis, angle start, angle end (degrees), divisions
    vec4 vShapeExtra;  // angle offset, jitter, the line's origin
};

// Only while emitting: (emitter position, previous state), (step, divisor, frame, rate factor),
// (passes).
layout(std140, binding = 4) uniform gsMngExt2 {
    vec4 vManager0;
    vec4 vManager1;
    vec4 vManager2;
};

layout(std140, binding = 5) uniform gsExt2 {
    mat4 mEmitter;
    mat4 mEmitterInverse;
    mat4 mEmitterRotation;
    mat4 mField;
    vec4 vFrame;  // previous state, step, divisor, frame
    vec4 vRate;   // rate factor, spin scale, colour flags, global scale
    vec4 vPasses; // global scale, 1, passes, size factor
    vec4 vScaleInherit;  // scale xyz, inherited velocity x
    vec4 vInheritShape;  // inherited velocity y, z, shape scale x, y
    vec4 vShapeScale;    // shape scale z
};

// The sphere_div shape's points (x, y, z each) and its mesh info: (point count, stride in
// bytes, index count, index size), (index offset, position offset, normal offset, mesh
// parameter), zeros.
layout(std430, binding = 2) readonly buffer gsPcl {
    float pclPoints[];
};
// The mesh shape's 16-bit indices, two a word.
layout(std430, binding = 3) readonly buffer gsPclIdx {
    uint pclIndices[];
};
layout(std140, binding = 7) uniform gsPclInf {
    uvec4 vPclCounts;
    uvec4 vPclOffsets;
    uvec4 vPclReserved;
};

// Gravity: (1, flags, direction), (strength, accumulate, orientation).
layout(std140, binding = 6) uniform gsGrv {
    vec4 vGravity0;
    vec4 vGravity1;
};

// Wind: (1, strength, direction x, y), (direction z, 0, 0, 0); zeros while the emitter has none.
layout(std140, binding = 8) uniform gsWnd {
    vec4 vWind0;
    vec4 vWind1;
};

// The vector field: (enabled, box minimum xyz, box maximum x, y, z, strength, mode, five value
// pairs, a final value) as 20 floats; its picture holds the field's vectors across the box's x and
// z (the same at every height), each colour channel a component from -1 to 1.
layout(std140, binding = 9) uniform gsVf {
    vec4 vVf[5];
};
layout(binding = 0) uniform sampler2D tVf;

float vf(int i) {
    return vVf[i / 4][i % 4];
}

// Inside the field's box (in the field's space), mode 1 sets the velocity to the field's and
// mode 0 pushes it by the field over the step; outside it the velocity stays.
vec3 fieldVelocity(vec3 p, vec3 velocity, float dt) {
    if (vf(0) == 0.0) return velocity;
    vec3 lo = vec3(vf(1), vf(2), vf(3)), hi = vec3(vf(4), vf(5), vf(6));
    vec3 q = (inverse(mField) * vec4(p, 1.0)).xyz;
    vec3 t = (q - lo) / max(hi - lo, vec3(0.00001));
    if (any(lessThan(t, vec3(0.0))) || any(greaterThan(t, vec3(1.0)))) return velocity;
    vec3 f = mat3(mField) * ((texture(tVf, t.xz).rgb * 2.0 - 1.0) * vf(7));
    return vf(8) == 1.0 ? f : velocity + f * dt;
}

// The curve block (as the draw pass has it) and our block of its use: (1 when bound, curves,
// curves of the first group, frame counter).
layout(std430, binding = 5) readonly buffer gsAnimExt {
    uint curveWords[];
};
layout(std140, binding = 10) uniform gsAnim {
    vec4 vAnim;
};

// The curve of `id` at t (0..1), or `fallback` without one.
float curveValue(uint id, float t, float fallback) {
    if (vAnim.x == 0.0) return fallback;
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

float hash(uint x) {
    x ^= x >> 16;
    x *= 0x7feb352du;
    x ^= x >> 15;
    x *= 0x846ca68bu;
    x ^= x >> 16;
    return float(x & 0xFFFFFFu) / 16777216.0;
}

void write(vec3 position, vec4 r[10]) {
    oPosition = position;
    oRecord0 = r[0];
    oRecord1 = r[1];
    oRecord2 = r[2];
    oRecord3 = r[3];
    oRecord4 = r[4];
    oRecord5 = r[5];
    oRecord6 = r[6];
    oRecord7 = r[7];
    oRecord8 = r[8];
    oRecord9 = r[9];
    oLast = 0.0;
    EmitVertex();
}

vec3 gravity() {
    if (vGravity0.x == 0.0) return vec3(0.0);
    vec3 dir = vec3(vGravity0.z, vGravity0.w, vGravity1.x);
    float l = length(dir);
    return l > 0.0 ? dir / l * vGravity1.y : vec3(0.0);
}

// The wind's push a second: the strength along the unit direction.
vec3 wind() {
    if (vWind0.x == 0.0) return vec3(0.0);
    vec3 dir = vec3(vWind0.z, vWind0.w, vWind1.x);
    float l = length(dir);
    return l > 0.0 ? dir / l * vWind0.y : vec3(0.0);
}

// A direction within `spread` radians of `axis`.
vec3 spreadDirection(vec3 axis, float spread, float u, float v) {
    if (dot(axis, axis) == 0.0) return vec3(0.0);
    vec3 a = abs(axis.y) < 0.99 ? vec3(0.0, 1.0, 0.0) : vec3(1.0, 0.0, 0.0);
    vec3 s = normalize(cross(a, axis));
    vec3 t = cross(axis, s);
    float c = mix(1.0, cos(spread), u);
    float sn = sqrt(max(0.0, 1.0 - c * c));
    float phi = 6.2831853 * v;
    return normalize(axis * c + (s * cos(phi) + t * sin(phi)) * sn);
}

// (a, b) in the plane across the shape's axis.
vec3 across(float a, float b) {
    return vShapeAngles.x == 0.0 ? vec3(0.0, a, b) : vShapeAngles.x == 1.0 ? vec3(a, 0.0, b) : vec3(a, b, 0.0);
}
vec3 along(float h) {
    return vShapeAngles.x == 0.0 ? vec3(h, 0.0, 0.0) : vShapeAngles.x == 1.0 ? vec3(0.0, h, 0.0) : vec3(0.0, 0.0, h);
}

void emitParticle(float seed, float frame, int j) {
    uint key = uint(seed * 16777216.0) ^ (uint(frame) * 2654435761u) ^ (uint(j) * 40503u);
    float r0 = hash(key), r1 = hash(key + 1u), r2 = hash(key + 2u), r3 = hash(key + 3u), r4 = hash(key + 4u);
    float r5 = hash(key + 5u);
    vec3 local = vec3(0.0);
    float radius = vShape.z;
    if (vShape.y == 2.0) { // sphere
        float z = r0 * 2.0 - 1.0;
        float a = 6.2831853 * r1;
        local = vec3(sqrt(1.0 - z * z) * cos(a), z, sqrt(1.0 - z * z) * sin(a)) * radius * mix(1.0, r2, vShape.w);
    } else if (vShape.y == 8.0 && vPclCounts.x > 0u) { // sphere_div: one of the set's points
        uint k = min(uint(r1 * float(vPclCounts.x)), vPclCounts.x - 1u);
        uint at = k * max(vPclCounts.y / 4u, 3u);
        local = vec3(pclPoints[at], pclPoints[at + 1u], pclPoints[at + 2u]) * radius;
    } else if (vShape.y == 6.0 && vPclCounts.x > 0u) { // mesh: a random point of a random face
        uint stride = vPclCounts.y / 4u, at = vPclOffsets.y / 4u;
        uint c[3];
        if (vPclCounts.z >= 3u) {
            uint t = min(uint(r1 * float(vPclCounts.z / 3u)), vPclCounts.z / 3u - 1u);
            for (int k = 0; k < 3; ++k) {
                uint n = 3u * t + uint(k);
                c[k] = min((pclIndices[n / 2u] >> (16u * (n % 2u))) & 0xFFFFu, vPclCounts.x - 1u);
            }
        } else {
            c[0] = c[1] = c[2] = min(uint(r1 * float(vPclCounts.x)), vPclCounts.x - 1u);
        }
        vec3 p[3];
        for (int k = 0; k < 3; ++k) {
            uint b = c[k] * stride + at;
            p[k] = vec3(pclPoints[b], pclPoints[b + 1u], pclPoints[b + 2u]);
        }
        float u = r0, v = r2;
        if (u + v > 1.0) {
            u = 1.0 - u;
            v = 1.0 - v;
        }
        local = p[0] + (p[1] - p[0]) * u + (p[2] - p[0]) * v;
    } else if (vShape.y == 1.0) { // circle, about y
        float a = 6.2831853 * r1;
        local = vec3(cos(a), 0.0, sin(a)) * radius * mix(1.0, r2, vShape.w);
    } else if (vShape.y == 3.0) { // box: a point on one of its three face pairs
        float depth = (r0 <= 0.5 ? 0.5 : -0.5) * mix(vShape.w, 1.0, r2);
        float a = r1 - 0.5, b = hash(key + 9u) - 0.5;
        int face = int(hash(key + 10u) * 3.0);
        vec3 q = face == 2 ? vec3(a, b, depth) : face == 1 ? vec3(a, depth, b) : vec3(depth, a, b);
        local = q * vShapeSize.xyz;
    } else if (vShape.y == 4.0) { // cylinder: the circle raised along the axis
        float a = radians(mix(vShapeAngles.y, vShapeAngles.z, r1));
        float rr = sqrt(mix(vShape.w, 1.0, r2)) * radius;
        local = across(rr * cos(a), rr * sin(a)) + along(vShapeSize.y * r0);
    } else if (vShape.y == 5.0) { // rect: a point on its outline
        float a = r1 - 0.5, depth = (r0 <= 0.5 ? 0.5 : -0.5) * mix(vShape.w, 1.0, r2);
        bool side = hash(key + 9u) >= 0.5;
        local = across(vShapeSize.x * (side ? a : depth), vShapeSize.y * (side ? depth : a));
    } else if (vShape.y == 7.0) { // circle_div: one of the divisions' angles, picked at random
        float div = max(vShapeAngles.w, 1.0);
        float k = min(floor(r1 * div), div - 1.0);
        float deg = (vShapeAngles.z - vShapeAngles.y) / div * k + vShapeAngles.y + vShapeExtra.x;
        deg += vShapeExtra.y * (r0 * 2.0 - 1.0);
        float rr = sqrt(mix(vShape.w, 1.0, r2)) * radius;
        local = across(rr * cos(radians(deg)), rr * sin(radians(deg)));
    } else if (vShape.y == 9.0 || vShape.y == 10.0) { // line, line_div: a point along the axis
        float div = max(vShapeAngles.w, 1.0);
        float e = vShape.y == 9.0 ? mix(vShape.w, 1.0, r1)
                                  : vShape.w + (1.0 - vShape.w) / div * min(floor(r1 * (div + 1.0)), div);
        local = along(radius * e - radius * vShapeExtra.z);
    } else if (vShape.y == 11.0) { // moving_sphere: about where the emitter is now
        float z = r0 * 2.0 - 1.0;
        float a = 6.2831853 * r1;
        local = vec3(sqrt(1.0 - z * z) * cos(a), z, sqrt(1.0 - z * z) * sin(a)) * radius * sqrt(mix(vShape.w, 1.0, r2));
    }
    vec3 position = (mEmitter * vec4(local, 1.0)).xyz;
    vec3 direction = spreadDirection(vDirection.xyz, vDirection.w, r3, r4);
    direction = (mEmitterRotation * vec4(direction, 0.0)).xyz;
    float speed = vLifeSpeed.z + vLifeSpeed.w * (r5 * 2.0 - 1.0);
    vec4 r[10];
    for (int k = 0; k < 10; ++k) r[k] = vec4(0.0);
    r[0] = vec4(direction * speed + vec3(vScaleInherit.w, vInheritShape.xy) * 60.0, 1.0);
    float life = max(1.0, vLifeSpeed.x + vLifeSpeed.y * (hash(key + 6u) * 2.0 - 1.0));
    float size = max(0.0, vSize.x * (1.0 + vSize.y * (hash(key + 7u) * 2.0 - 1.0))) * vPasses.w;
    r[1] = vec4(0.0, life, size, hash(key + 8u));
    r[3].y = size;
    r[2] = vColor;
    write(position, r);
}

void main() {
    vec4 r[10];
    for (int k = 0; k < 10; ++k) r[k] = vRecord[0][k];
    float step = vFrame.y;
    if (!(gl_PrimitiveIDIn == 0 && r[0].w == 123.0)) {
        // One invocation carries a particle on; the others write nothing for it.
        if (gl_InvocationID != 0 || r[0].w != 1.0) return;
        r[1].x += step;
        if (r[1].x >= r[1].y) return;
        // The size over the life (curve 256) scales the size the particle was born with.
        if (r[3].y > 0.0) r[1].z = r[3].y * curveValue(256u, r[1].x / max(r[1].y, 1.0), 1.0);
        float dt = step / 60.0;
        r[0].xyz = fieldVelocity(vPosition[0], r[0].xyz, dt);
        r[0].xyz += gravity() * dt;
        write(vPosition[0] + (r[0].xyz + wind()) * dt, r);
        return;
    }
    float frame = vFrame.w;
    float accumulator = r[3].w;
    int total = 0;
#ifndef DRAIN
    if (frame != r[3].x) accumulator += vSize.z * vManager1.w * vManager1.x;
    total = min(int(floor(accumulator)), 240);
#endif
    if (gl_InvocationID == 0) {
        vec4 c[10] = r;
        c[3].x = frame;
        c[3].w = accumulator - float(total);
        write(vPosition[0], c);
    }
    int first = gl_InvocationID == 0 ? 0 : 22 + 23 * (gl_InvocationID - 1);
    int count = gl_InvocationID == 0 ? 22 : 23;
    for (int j = first; j < min(total, first + count); ++j) emitParticle(r[2].x, frame, j);
}
