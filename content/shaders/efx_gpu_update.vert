#version 450
// GPU particles, update pass: each record in as a point, handed whole to the geometry stage. The
// force fields other than gravity move a particle record (kind 1) here, before the geometry
// stage ages it, moves it by its velocity and writes it: spin turns it about the emitter's
// axis, homing pulls it to its target and ends it on arrival, quake jolts it and the random
// field kicks its velocity every interval of its age; circulation wraps it back into the
// emitter's area box on the axes that wrap.
//   particle: position; (velocity, kind); (age, life, size, random); colour; zeros.
layout(location = 0) in vec3 in_POSITION0;
layout(location = 1) in vec4 in_COLOR0;
layout(location = 2) in vec4 in_COLOR1;
layout(location = 3) in vec4 in_TEXCOORD0;
layout(location = 4) in vec4 in_TEXCOORD1;
layout(location = 5) in vec4 in_TEXCOORD2;
layout(location = 6) in vec4 in_TEXCOORD3;
layout(location = 7) in vec4 in_TEXCOORD4;
layout(location = 8) in vec4 in_TEXCOORD5;
layout(location = 9) in vec4 in_TEXCOORD6;
layout(location = 10) in vec4 in_TEXCOORD7;

layout(location = 0) out vec3 vPosition;
layout(location = 1) out vec4 vRecord[10];

// The geometry stage has 3-6 and the vertex stage keeps its own numbers for the rest (each
// stage binds its own). Each field's block ends with the pass's clock: (step in frames, in
// seconds, frame counter).
// Spin: (1, axis, radial speed, angular speed), (inner, outer, outer angular speed a frame,
// least radial speed), (centre).
layout(std140, binding = 0) uniform gsSpn {
    vec4 vSpin0;
    vec4 vSpin1;
    vec4 vSpinCentre;
    vec4 vSpinClock;
};
// Homing: (1, rate, arrival radius, arrival angle), (target, turn range), (turn strength, curve).
layout(std140, binding = 1) uniform gsHmg {
    vec4 vHoming0;
    vec4 vHoming1;
    vec4 vHoming2;
    vec4 vHomingClock;
};
// Quake and random: (1, interval, strength a frame, smooth), (amplitude).
layout(std140, binding = 2) uniform gsQwk {
    vec4 vQuake0;
    vec4 vQuake1;
    vec4 vQuakeClock;
};
layout(std140, binding = 7) uniform gsRnd {
    vec4 vRandom0;
    vec4 vRandom1;
    vec4 vRandomClock;
};
// Circulation: (1, wrap x, y, z), (box minimum), (box maximum), the clock.
layout(std140, binding = 8) uniform gsCir {
    vec4 vCirculation0;
    vec4 vCirculationMin;
    vec4 vCirculationMax;
    vec4 vCirculationClock;
};
out gl_PerVertex {
    vec4 gl_Position;
};

float hash(uint x) {
    x ^= x >> 16;
    x *= 0x7feb352du;
    x ^= x >> 15;
    x *= 0x846ca68bu;
    x ^= x >> 16;
    return float(x & 0xFFFFFFu) / 16777216.0;
}

// Three signed randoms of this particle for this interval of its age.
vec3 jolt(float salt, float interval, float age) {
    uint key = uint(in_COLOR1.w * 16777216.0) ^ (uint(floor(age / interval)) * 2654435761u) ^ uint(salt);
    return vec3(hash(key), hash(key + 1u), hash(key + 2u)) * 2.0 - 1.0;
}

bool crosses(float interval, float age, float step) {
    return interval > 0.0 && floor((age + step) / interval) > floor(age / interval);
}

void main() {
    vec3 position = in_POSITION0;
    vec4 motion = in_COLOR0;
    float age = in_COLOR1.x;
    if (motion.w == 1.0) {
        if (vSpin0.x == 1.0) {
            int axis = int(vSpin0.y);
            vec3 r0 = position - vSpinCentre.xyz;
            float a = vSpin0.w * vSpinClock.y;
            vec3 q = r0;
            if (axis >= 0 && axis <= 2) q[axis] = 0.0;
            float l = 1.0;
            if (vSpin1.y > 0.0 && vSpin1.y > vSpin1.x && length(q) > vSpin1.x) {
                l = clamp((vSpin1.y - length(q)) / (vSpin1.y - vSpin1.x), 0.0, 1.0);
                a = vSpin1.z + (a - vSpin1.z) * l;
            }
            float c = cos(a), s = sin(a);
            vec3 turned = q;
            if (axis == 1) turned = vec3(q.x * c - q.z * s, 0.0, q.x * s + q.z * c);
            else if (axis == 2) turned = vec3(q.x * c + q.y * s, q.y * c - q.x * s, 0.0);
            else if (axis == 0) turned = vec3(0.0, q.y * c + q.z * s, q.z * c - q.y * s);
            float m = vSpin0.z;
            if (m != 0.0 && length(turned) > 0.0) {
                if (m > 0.0) m = max(l * m, vSpin1.w);
                turned *= 1.0 + vSpinClock.y * m / length(turned);
            }
            position = vSpinCentre.xyz + turned + (r0 - q);
        }
        if (vHoming0.x == 1.0) {
            vec3 d = vHoming1.xyz - position;
            if (vHoming0.z > 0.0 && length(d) < vHoming0.z) motion.w = 0.0; // arrived: not written again
            else if (dot(d, d) > 1e-10)
                motion.xyz += normalize(d) * vHoming0.y * (age / 60.0) * vHomingClock.x * 60.0;
        }
        if (vQuake0.x == 1.0 && crosses(vQuake0.y, age, vQuakeClock.x))
            position += jolt(7.0, vQuake0.y, age + vQuakeClock.x) * vQuake1.xyz * vQuake0.z;
        if (vRandom0.x == 1.0 && crosses(vRandom0.y, age, vRandomClock.x))
            motion.xyz += jolt(11.0, vRandom0.y, age + vRandomClock.x) * vRandom1.xyz * vRandom0.z * 60.0;
        if (vCirculation0.x == 1.0) {
            // One wrap a pass on each wrapping axis.
            vec3 size = vCirculationMax.xyz - vCirculationMin.xyz;
            for (int i = 0; i < 3; ++i) {
                if (vCirculation0[i + 1] != 1.0) continue;
                if (position[i] > vCirculationMax[i]) position[i] -= size[i];
                else if (position[i] < vCirculationMin[i]) position[i] += size[i];
            }
        }
    }
    vPosition = position;
    vRecord[0] = motion;
    vRecord[1] = in_COLOR1;
    vRecord[2] = in_TEXCOORD0;
    vRecord[3] = in_TEXCOORD1;
    vRecord[4] = in_TEXCOORD2;
    vRecord[5] = in_TEXCOORD3;
    vRecord[6] = in_TEXCOORD4;
    vRecord[7] = in_TEXCOORD5;
    vRecord[8] = in_TEXCOORD6;
    vRecord[9] = in_TEXCOORD7;
    gl_Position = vec4(0.0);
}
