#pragma once
// Small geometry helpers of the effect engine.
#include "common/Types.h"

namespace ks::gfx {
struct ViewRecord;
}

namespace ks::efx {

// Traces and instances are addressed by slot and serial; a reused slot gets a new serial, so an
// old handle no longer matches.
struct Handle {
    u32 index = 0xFFFFFFFFu;
    u32 serial = 0xFFFFFFFFu;

    static constexpr u32 None = 0xFFFFFFFFu;
    bool isNone() const { return index == None; }
};

// Row-major: m[row][column]; points are column vectors, so R * p rotates p.
struct Matrix44 {
    f32 m[4][4];

    static Matrix44 identity();
};

// R = Rz * Ry * Rx for Euler angles in radians, with (0, 0, 0, 1) as the last row and column.
Matrix44 makeRotationXYZ(f32 x, f32 y, f32 z);

// Inside or on the sphere {centre x, y, z, radius}.
bool isInsideSphere(const f32 point[3], const f32 sphere[4]);

// How much larger effects look than under the base view angle: tan(angle / 2) / tan(base / 2),
// 1 without a view, for equal angles, or when either tangent is unusable.
f32 computeViewScale(const ks::gfx::ViewRecord* view, f32 baseViewAngle);

} // namespace ks::efx
