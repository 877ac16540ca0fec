#include "ks/efx/EfxMath.h"

#include <cmath>

#include "ks/gfx/Gfx.h"

namespace ks::efx {

Matrix44 Matrix44::identity() {
    Matrix44 r{};
    for (int i = 0; i < 4; ++i)
        r.m[i][i] = 1.0f;
    return r;
}

Matrix44 makeRotationXYZ(f32 x, f32 y, f32 z) {
    const f32 sx = std::sin(x), cx = std::cos(x);
    const f32 sy = std::sin(y), cy = std::cos(y);
    const f32 sz = std::sin(z), cz = std::cos(z);
    Matrix44 r = Matrix44::identity();
    r.m[0][0] = cz * cy;
    r.m[0][1] = cz * sy * sx - sz * cx;
    r.m[0][2] = cz * sy * cx + sz * sx;
    r.m[1][0] = sz * cy;
    r.m[1][1] = sz * sy * sx + cz * cx;
    r.m[1][2] = sz * sy * cx - cz * sx;
    r.m[2][0] = -sy;
    r.m[2][1] = cy * sx;
    r.m[2][2] = cy * cx;
    return r;
}

bool isInsideSphere(const f32 point[3], const f32 sphere[4]) {
    const f32 dx = point[0] - sphere[0];
    const f32 dy = point[1] - sphere[1];
    const f32 dz = point[2] - sphere[2];
    return dx * dx + dy * dy + dz * dz <= sphere[3] * sphere[3];
}

f32 computeViewScale(const ks::gfx::ViewRecord* view, f32 baseViewAngle) {
    if (view == nullptr || view->viewAngle == baseViewAngle) return 1.0f;
    const f32 base = std::tan(baseViewAngle * 0.5f);
    const f32 now = std::tan(view->viewAngle * 0.5f);
    // A base angle of 0 (or a broken one) would divide by zero: keep effects at their size.
    if (!std::isfinite(base) || !std::isfinite(now) || base == 0.0f) return 1.0f;
    return now / base;
}

} // namespace ks::efx
