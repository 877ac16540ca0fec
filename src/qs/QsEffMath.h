#pragma once
// Rotation matrices for the six axis orders, facing bases and arc control points. Matrices are
// used with row vectors (see Mat4); angles are radians.
#include "qs/QsEffTrack.h"
#include "qs/QsEffTypes.h"

// An arc record of a transform node: position-along, radius and angle tracks.
struct QsEffArcRecord {
    QsEffTrack along;
    QsEffTrack radius;
    QsEffTrack angle;
};

// Orders 0-5: X Y Z, X Z Y, Y X Z, Y Z X, Z X Y, Z Y X. A higher order leaves `out` untouched.
void QsEffEulerMatrix(const f32 rotation[3], Mat4& out, u8 order);
// Bases whose forward axis (x, y or z) follows `direction`; each rewrites `up`.
Mat4 QsEffBasisX(const QsVec4& direction, QsVec4& up);
Mat4 QsEffBasisY(const QsVec4& direction, QsVec4& up);
Mat4 QsEffBasisZ(const QsVec4& direction, QsVec4& up);
void QsEffArcPoint(const QsEffArcRecord& arc, i32 frame, const QsVec4& a, const QsVec4& b, QsVec4& out);
void QsEffArcPointFixed(f32 angle, const QsEffArcRecord& arc, i32 frame, const QsVec4& a, const QsVec4& b, QsVec4& out);
