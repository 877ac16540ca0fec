#include "qs/QsEffView.h"

#include <cmath>
#include <cstdlib>

#include "ks/math/Math.h"

QsEffDrawState g_qsDrawState;
QsEffDrawTarget g_qsDrawTarget;

namespace {
// The draw lists drop their frame-memory references at exit, restore list first, while the
// draw state still stands (it was made before this registration in this file).
[[maybe_unused]] const int g_listsAtExit = std::atexit([] {
    g_qsDrawState.restoreList.SetAllocator({});
    g_qsDrawState.renderStateList.SetAllocator({});
});
} // namespace
bool (*g_qsCameraSource)(QsEffCameraFrame* out) = nullptr;

namespace {

Mat4 Mul(const Mat4& a, const Mat4& b) {
    Mat4 out;
    ks::math::mulMatrix44(out.m, b.m, a.m);
    return out;
}

// The rotation rows of the view, transposed: the camera's own axes in world space, so a
// quad laid out in x and y faces the camera.
Mat4 Billboard(const Mat4& view) {
    Mat4 b = Mat4::Identity();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            b.at(r, c) = view.at(c, r);
    return b;
}

// The look-at matrix from the eye towards the origin with up (0, 1, 0).
Mat4 LookFrom(const QsVec4& eye) {
    f32 z[3] = {-eye.x, -eye.y, -eye.z};
    f32 len = std::sqrt(z[0] * z[0] + z[1] * z[1] + z[2] * z[2]);
    Mat4 m = Mat4::Identity();
    if (len <= 1.1920929e-07f) return m;
    for (f32& v : z)
        v /= len;
    f32 x[3] = {z[2], 0.0f, -z[0]}; // up x z
    len = std::sqrt(x[0] * x[0] + x[2] * x[2]);
    if (len <= 1.1920929e-07f) return m;
    x[0] /= len, x[2] /= len;
    const f32 y[3] = {z[1] * x[2] - z[2] * x[1], z[2] * x[0] - z[0] * x[2], z[0] * x[1] - z[1] * x[0]};
    for (int r = 0; r < 3; ++r) {
        m.at(r, 0) = x[r], m.at(r, 1) = y[r], m.at(r, 2) = z[r];
    }
    m.at(3, 0) = -(eye.x * x[0] + eye.y * x[1] + eye.z * x[2]);
    m.at(3, 1) = -(eye.x * y[0] + eye.y * y[1] + eye.z * y[2]);
    m.at(3, 2) = -(eye.x * z[0] + eye.y * z[1] + eye.z * z[2]);
    return m;
}

} // namespace

void QsEffInvalidateView() {
    g_qsDrawState.computed = 0;
}

void QsEffPrepareView() {
    QsEffDrawState& d = g_qsDrawState;
    d.modelMatrix = Mat4::Identity();
    if (d.computed != 0) return;
    QsEffCameraFrame c{Mat4::Identity(), Mat4::Identity(), {0, 0, 0, 1}, {0, 0, 0, 1}, 1.0f};
    if (g_qsCameraSource == nullptr || !g_qsCameraSource(&c))
        c = {Mat4::Identity(), Mat4::Identity(), {0, 0, 0, 1}, {0, 0, 0, 1}, 1.0f};
    d.cameraMatrix = c.view;
    d.cameraViewMatrix = c.view;
    d.cameraViewMatrixFlat = c.view;
    d.cameraViewMatrixFlat.at(3, 0) = d.cameraViewMatrixFlat.at(3, 1) = d.cameraViewMatrixFlat.at(3, 2) = 0.0f;
    d.cameraViewMatrixFlat.at(3, 3) = 1.0f;
    d.billboardMatrix = Billboard(c.view);
    d.viewProjection = Mul(c.view, c.projection);
    d.lookMatrix = Mul(d.cameraViewMatrix, LookFrom(c.eye));
    Mat4 k = Mat4::Identity();
    k.at(0, 0) = k.at(1, 1) = c.screenScale;
    d.screenMatrix = Mul(k, d.cameraMatrix);
    d.cameraDelta = {c.target.x - c.eye.x, c.target.y - c.eye.y, c.target.z - c.eye.z, c.target.w - c.eye.w};
    d.computed = 1;
}
