#version 450
// Builds a particle's quad from its record of 36 values (12 from each of its three vertices):
// world-oriented quads from the particle's matrix, view-plane quads about its position and
// velocity-stretched quads along its direction of travel, as the renderer's CPU quads are.
layout(triangles) in;
layout(triangle_strip, max_vertices = 4) out;

layout(location = 0) in vec4 vRecord[][12];

in gl_PerVertex {
    vec4 gl_Position;
} gl_in[];

layout(std140, binding = 0) uniform cbEfx {
    mat4 mWVP;
};

// The quad set-up of the renderer: billboard and emitter matrices, then its words (y: the quad
// plane, w: world space; then local space, the emitter scale and the near-fade distance; the
// renderer type and whether the quad lies in the particle's matrix; the minimum and maximum
// stretch lengths).
layout(std140, binding = 1) uniform gsSetupExt {
    mat4 mBillboard;
    mat4 mEmitter;
    vec4 vSetup0;
    vec4 vSetup1;
    vec4 vSetup2;
    vec4 vSetup3;
    mat4 mPrevBillboard;
    mat4 mPrevEmitter;
};

// The volume light of emitters with a lighting mode above 1: its strength brightens the quad.
layout(std140, binding = 2) uniform gsVolLit {
    vec4 vVolLight;
};

// The volume shadow of those emitters: the light stands at the emitter (mLight); a quad darkens
// by the shadow's strength (x) as its distance from the light grows from y to z.
layout(std140, binding = 3) uniform gsVolSdw {
    mat4 mLight;
    vec4 vShadow;
};

layout(location = 0) out vec4 vColor;
layout(location = 1) out vec4 vColor2;
layout(location = 2) out vec2 vTexCoord;

out gl_PerVertex {
    vec4 gl_Position;
};

vec4 rec(int i) {
    return vRecord[i / 12][i % 12];
}

void main() {
    vec3 p = rec(0).xyz;
    vec3 world = vSetup0.w > 0.5 ? p : (mEmitter * vec4(p, 1.0)).xyz;
    float w = rec(5).x, h = rec(5).y;
    float px = rec(6).x, py = rec(6).y, rz = rec(6).z;
    if (vSetup1.x > 0.5) {
        w *= vSetup1.y;
        h *= vSetup1.z;
    }
    mat3 rot = transpose(mat3(mBillboard));
    vec3 right = rot[0], up = rot[1], back = rot[2];
    vec3 corners[4];
    if (vSetup2.y < 2.5 || vSetup2.w > 0.5) {
        mat4 m = mat4(rec(1), rec(2), rec(3), rec(4));
        float x0 = w * px - w, x1 = w * px, y0 = h * py - h, y1 = h * py;
        int q = int(vSetup0.y);
        vec3 l[4];
        if (q == 0) {
            l[0] = vec3(0, x0, y1); l[1] = vec3(0, x1, y1); l[2] = vec3(0, x0, y0); l[3] = vec3(0, x1, y0);
        } else if (q == 1) {
            l[0] = vec3(x1, 0, y1); l[1] = vec3(x0, 0, y1); l[2] = vec3(x1, 0, y0); l[3] = vec3(x0, 0, y0);
        } else {
            l[0] = vec3(x0, y1, 0); l[1] = vec3(x1, y1, 0); l[2] = vec3(x0, y0, 0); l[3] = vec3(x1, y0, 0);
        }
        for (int k = 0; k < 4; ++k)
            corners[k] = (m * vec4(l[k], 1.0)).xyz;
    } else if (vSetup2.y < 3.5) {
        vec2 o[4] = vec2[4](vec2(-w * px, h * py), vec2(w * (1.0 - px), h * py), vec2(-w * px, h * (py - 1.0)),
                            vec2(w * (1.0 - px), h * (py - 1.0)));
        float c = cos(rz), s = sin(rz);
        for (int k = 0; k < 4; ++k) {
            vec2 r = abs(rz) > 0.00001 ? vec2(o[k].x * c - o[k].y * s, o[k].x * s + o[k].y * c) : o[k];
            corners[k] = world + right * r.x + up * r.y;
        }
    } else {
        vec3 dir = rec(1).xyz;
        float len = max(h, vSetup3.x);
        if (vSetup3.y > 0.0) len = min(len, vSetup3.y);
        vec3 dv = mat3(mBillboard) * dir;
        vec3 across = vec3(-dv.y, dv.x, 0.0);
        across = length(across) > 0.0 ? normalize(across) : vec3(1.0, 0.0, 0.0);
        vec3 aw = right * across.x + up * across.y;
        float ahead = len * py, behind = -len * (1.0 - py);
        float l0 = -w * px, l1 = w * (1.0 - px);
        corners[0] = world + aw * l0 + dir * ahead;
        corners[1] = world + aw * l1 + dir * ahead;
        corners[2] = world + aw * l0 + dir * behind;
        corners[3] = world + aw * l1 + dir * behind;
    }
    vec4 c1 = rec(8), c2 = rec(9), scale = rec(10), word = rec(11);
    vec4 color = vec4(c1.rgb * scale.rgb, c1.a * scale.a) * word;
    color.rgb *= 1.0 + vVolLight.x;
    float away = distance(world, mLight[3].xyz);
    color.rgb *= 1.0 - clamp(vShadow.x, 0.0, 1.0) * smoothstep(vShadow.y, max(vShadow.z, vShadow.y + 0.0001), away);
    vec4 color2 = vec4(c2.rgb * c2.a, 0.0);
    int uvSet = int(rec(7).x);
    vec2 whole[4] = vec2[4](vec2(0, 0), vec2(1, 0), vec2(0, 1), vec2(1, 1));
    // Strip order: the CPU quad's corners 0, 1, 2, 3 are two triangles already.
    for (int k = 0; k < 4; ++k) {
        vec2 uv = whole[k];
        if (uvSet >= 0 && uvSet < 8) {
            vec4 rect = rec(18 + 2 * uvSet + k / 2);
            uv = (k % 2) == 0 ? rect.xy : rect.zw;
        }
        gl_Position = mWVP * vec4(corners[k], 1.0);
        vColor = color;
        vColor2 = color2;
        vTexCoord = uv;
        EmitVertex();
    }
    EndPrimitive();
}
