#pragma once
// Fast scalar functions and the few 4x4 matrix operations shared by layouts, effects and menus.
// Matrices are 16 floats held as four column vectors of 4 floats.
#include "common/Types.h"

namespace ks::math {

// One step of the sine/cosine table: values at angle i * 2pi / 256 and the steps to the next entry.
struct SinCosEntry {
    f32 sin;
    f32 sinDelta;
    f32 cos;
    f32 cosDelta;
};

// Cubic Hermite basis at t = i / 4096.
struct HermiteEntry {
    f32 h00; // 2t^3 - 3t^2 + 1
    f32 h01; // 3t^2 - 2t^3
    f32 h10; // t^3 - 2t^2 + t
    f32 h11; // t^3 - t^2
};

inline constexpr int kSinCosTableSize = 257;
inline constexpr int kHermiteTableSize = 4097;

// Both tables build once, thread-safely; calling again is cheap and does nothing.
void initSinCosTable();
void initHermiteTable();
const SinCosEntry* getSinCosTable();   // kSinCosTableSize entries, built on first use
const HermiteEntry* getHermiteTable(); // kHermiteTableSize entries, built on first use

f32 fastSin(const f32& angle);
f32 fastCos(const f32& angle);
f32 powFast(f32 x, f32 y);

// out = a * b; out may alias a or b.
void mulMatrix44(f32 out[16], const f32 a[16], const f32 b[16]);
// Gauss-Jordan inverse; a singular matrix yields a bounded result instead of infinities.
void inverse(f32 out[16], const f32 in[16]);
// Inverse by cofactors with the determinant's reciprocal refined by two Newton steps; a zero
// determinant gives the zero matrix. out may alias m.
// The transposed cofactors of m (its adjugate) into inv; answers the determinant.
f32 cofactorMatrix44(f32 inv[16], const f32 m[16]);
void InvertRigidMatrix(f32 out[16], const f32 m[16]);

struct Matrix44 {
    // General inverse by cofactors: the adjugate over the determinant, the identity when
    // |determinant| < 1e-5. out may alias in.
    static void Inverse(f32 out[16], const f32 in[16]);
};
// Rotates every column vector of src about X, Y or Z by angle (radians); dst may alias src.
void rotateX(f32 dst[16], const f32 src[16], const f32& angle);
void rotateY(f32 dst[16], const f32 src[16], const f32& angle);
void rotateZ(f32 dst[16], const f32 src[16], const f32& angle);

// The rectangle of an orthographic projection; `reserved` is not read.
struct OrthoRect {
    f32 top;
    f32 bottom;
    f32 left;
    f32 right;
    f32 depth;
    u32 reserved;
    f32 offsetX;
    f32 offsetY;
};
// A projection that maps the rectangle onto -1..1 and every point to the rectangle's depth.
void orthoFromRect(f32 out[16], const OrthoRect& rect);

// Camera-style matrices (row vectors, as the graphics core's cameras) for the decal projectors
// and the shadow records. The orthographic projection of the volume {top, bottom, left, right,
// near, far, offset x, offset y}, depths onto 0..1.
void makeOrthographic(f32 out[16], const f32 volume[8]);
// The shortest rotation (x, y, z, w) taking +Y onto the unit direction d.
void rotationFromY(f32 out[4], const f32 d[3]);
// The view from eye towards target with `up` roughly up; a zero-length axis stays zero.
void lookAt(f32 out[16], const f32 eye[3], const f32 target[3], const f32 up[3]);

// An axis-aligned box.
struct Aabb {
    f32 min[3] = {0, 0, 0};
    f32 max[3] = {0, 0, 0};

    // Each side moves out by the vector (in by a negative one), then the box is repaired.
    void grow(const f32 by[3]);
    // An axis whose min passed its max collapses to their middle.
    void repair();
};

// A decal projector's box in its own frame: x across the width; axis kind 0 projects along -Y
// (the depth below the projector, the height along z), other kinds along -Z; grown by `growth`.
Aabb makeProjectorBox(const f32 size[3], u32 axisKind, const f32 growth[3]);

// Euler angles (radians) of the quaternion (x, y, z, w); near the poles the third is 0.
void quatToEuler(f32 out[3], const f32 (&q)[4]);

} // namespace ks::math
