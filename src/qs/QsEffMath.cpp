#include "qs/QsEffMath.h"

#include <cmath>

#include "ks/math/Math.h"

namespace {

// The axis rotation as the row-vector reading lays it out.
Mat4 Axis(int axis, f32 angle) {
    const f32 c = std::cos(angle), s = std::sin(angle);
    Mat4 m = Mat4::Identity();
    switch (axis) {
    case 0:
        m.at(1, 1) = c, m.at(1, 2) = s, m.at(2, 1) = -s, m.at(2, 2) = c;
        break;
    case 1:
        m.at(0, 0) = c, m.at(0, 2) = -s, m.at(2, 0) = s, m.at(2, 2) = c;
        break;
    default:
        m.at(0, 0) = c, m.at(0, 1) = s, m.at(1, 0) = -s, m.at(1, 1) = c;
        break;
    }
    return m;
}

// Row-vector product A x B. Read as columns the same floats are B' x A', so the engine's
// column-major product is called with its arguments swapped.
Mat4 Mul(const Mat4& a, const Mat4& b) {
    Mat4 out;
    ks::math::mulMatrix44(out.m, b.m, a.m);
    return out;
}

struct V3 {
    f32 x, y, z;
};

V3 Cross(const V3& a, const V3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

V3 Normalise(const V3& v) {
    const f32 len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (len <= 1.1920929e-07f) return {0, 0, 0};
    return {v.x / len, v.y / len, v.z / len};
}

void Row(Mat4& m, int row, const V3& v, f32 w) {
    m.at(row, 0) = v.x, m.at(row, 1) = v.y, m.at(row, 2) = v.z, m.at(row, 3) = w;
}

// Rows n, S, T at the given row numbers, their w as each routine gives them.
Mat4 Basis(const QsVec4& d, QsVec4& up, int nRow, int sRow, int tRow) {
    Mat4 m = Mat4::Identity();
    if (d.x == 0.0f && d.y == 0.0f && d.z == 0.0f) return m;
    const V3 n = Normalise({d.x, d.y, d.z});
    const V3 c = Cross({up.x, up.y, up.z}, n);
    if (c.x != 0.0f || c.y != 0.0f || c.z != 0.0f) {
        const V3 s = Normalise(c);
        const V3 t = Cross(n, s);
        Row(m, nRow, n, d.w);
        Row(m, sRow, s, up.w);
        Row(m, tRow, t, d.w);
        up = {t.x, t.y, t.z, d.w};
    } else {
        Row(m, nRow, n, d.w);
        Row(m, sRow, {0, 0, n.y}, 0.0f);
        Row(m, tRow, {n.y, 0, 0}, 0.0f);
        up = {n.y, 0, 0, 0};
    }
    return m;
}

} // namespace

static void ArcPoint(const f32* fixedAngle, const QsEffArcRecord& arc, i32 frame, const QsVec4& a, const QsVec4& b,
                     QsVec4& out);

void QsEffEulerMatrix(const f32 rotation[3], Mat4& out, u8 order) {
    static constexpr int Sequences[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    if (order > 5) return;
    Mat4 m = Mat4::Identity();
    for (int axis : Sequences[order])
        m = Mul(m, Axis(axis, rotation[axis]));
    out = m;
}

Mat4 QsEffBasisX(const QsVec4& direction, QsVec4& up) {
    return Basis(direction, up, 0, 1, 2);
}

Mat4 QsEffBasisY(const QsVec4& direction, QsVec4& up) {
    return Basis(direction, up, 1, 2, 0);
}

Mat4 QsEffBasisZ(const QsVec4& direction, QsVec4& up) {
    return Basis(direction, up, 2, 0, 1);
}

// The tracks are sampled in the order position-along, radius, angle.
static void ArcPoint(const f32* fixedAngle, const QsEffArcRecord& arc, i32 frame, const QsVec4& a, const QsVec4& b,
                     QsVec4& out) {
    const QsVec4 d = {b.x - a.x, b.y - a.y, b.z - a.z, b.w - a.w};
    QsVec4 up = {0, 1, 0, 0};
    const Mat4 f = QsEffBasisX(d, up);
    const f32 s = QsEffEvalTrack(arc.along, frame);
    const f32 r = QsEffEvalTrack(arc.radius, frame);
    const f32 theta = fixedAngle != nullptr ? *fixedAngle : QsEffEvalTrack(arc.angle, frame);
    const f32 rs = r * std::sin(theta), rc = r * std::cos(theta);
    out.x = rs * f.at(1, 0) + rc * f.at(2, 0) + a.x + s * d.x;
    out.y = rs * f.at(1, 1) + rc * f.at(2, 1) + a.y + s * d.y;
    out.z = rs * f.at(1, 2) + rc * f.at(2, 2) + a.z + s * d.z;
    out.w = rs * f.at(1, 3) + rc * f.at(2, 3) + a.w + s * d.w;
}

void QsEffArcPointFixed(f32 angle, const QsEffArcRecord& arc, i32 frame, const QsVec4& a, const QsVec4& b,
                        QsVec4& out) {
    ArcPoint(&angle, arc, frame, a, b, out);
}

void QsEffArcPoint(const QsEffArcRecord& arc, i32 frame, const QsVec4& a, const QsVec4& b, QsVec4& out) {
    ArcPoint(nullptr, arc, frame, a, b, out);
}
