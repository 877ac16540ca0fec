#include "kivo/application/background/MapShadowPass.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "kivo/application/battle/BattleView.h"
#include "kivo/platform/BgResourceProxy.h"
#include "kivo/platform/GraphicsDevice.h"
#include "ov/graphics/CommandContext.h"

namespace Kivo::Application {

namespace {

void Normalise(f32 v[3]) {
    const f32 length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (!(length > 0.0f)) return;
    for (int i = 0; i < 3; ++i)
        v[i] /= length;
}

void Cross(const f32 a[3], const f32 b[3], f32 out[3]) {
    const f32 r[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    std::memcpy(out, r, sizeof r);
}

constexpr f32 ProjectionScale = 0.625f;
constexpr f32 LightDistance = 20.0f;
// The depth and blend state of the mesh as a caster.
constexpr u32 CasterState[10] = {4, 0, 0, 2, 0, 0, 2, 0, 255, 255};
constexpr f32 PlainParameters[4] = {1.0f, 1.0f, 1.0f, 1.0f};

} // namespace

// Column-major, column vectors: out = a x b.
void MultiplyMatrix(const f32 a[16], const f32 b[16], f32 out[16]) {
    f32 r[16];
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) {
            f32 sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += a[4 * k + row] * b[4 * c + k];
            r[4 * c + row] = sum;
        }
    std::memcpy(out, r, sizeof r);
}

bool InvertMatrix(const f32 m[16], f32 out[16]) {
    // Gauss-Jordan on a copy.
    f64 a[4][8];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            a[r][c] = m[4 * c + r];
            a[r][4 + c] = r == c ? 1.0 : 0.0;
        }
    for (int c = 0; c < 4; ++c) {
        int pivot = c;
        for (int r = c + 1; r < 4; ++r)
            if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
        if (std::fabs(a[pivot][c]) < 1e-12) return false;
        for (int k = 0; k < 8; ++k)
            std::swap(a[c][k], a[pivot][k]);
        const f64 p = a[c][c];
        for (int k = 0; k < 8; ++k)
            a[c][k] /= p;
        for (int r = 0; r < 4; ++r) {
            if (r == c) continue;
            const f64 f = a[r][c];
            for (int k = 0; k < 8; ++k)
                a[r][k] -= f * a[c][k];
        }
    }
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out[4 * c + r] = static_cast<f32>(a[r][4 + c]);
    return true;
}

void MapShadowLightView(const MapShadowInputs& in, f32 view[16]) {
    f32 d[3] = {in.lightDirection[0], in.lightDirection[1], in.lightDirection[2]};
    Normalise(d);
    f32 right[3], up[3];
    Cross(in.lightUp, d, right);
    Normalise(right);
    Cross(d, right, up);
    Normalise(up);
    const f32 eye[3] = {LightDistance * d[0], LightDistance * d[1], LightDistance * d[2]};
    const f32* rows[3] = {right, up, d};
    for (int r = 0; r < 3; ++r) {
        view[r] = rows[r][0];
        view[4 + r] = rows[r][1];
        view[8 + r] = rows[r][2];
        view[12 + r] = -(rows[r][0] * eye[0] + rows[r][1] * eye[1] + rows[r][2] * eye[2]);
    }
    view[3] = view[7] = view[11] = 0.0f;
    view[15] = 1.0f;
}

void MapShadowProjection(const MapShadowInputs& in, f32 dx, f32 dy, f32 out[16]) {
    std::memcpy(out, in.projection, sizeof in.projection);
    out[0] *= ProjectionScale;
    out[5] *= ProjectionScale;
    out[12] += dx;
    out[13] -= dy;
}

void MapShadowMatrix(const MapShadowInputs& in, const f32 cameraProjection[16], f32 dx, f32 dy, f32 out[16]) {
    f32 projection[16], view[16];
    MapShadowProjection(in, dx, dy, projection);
    MapShadowLightView(in, view);
    MultiplyMatrix(projection, cameraProjection, out);
    MultiplyMatrix(out, view, out);
}

void MapShadowProjectionFor(MapShadowInputs& in, const f32 lightViewProjection[16], const f32 cameraProjection[16],
                            f32 dx, f32 dy) {
    // adjusted = light x inverse(view) x inverse(camera); the stored form undoes the adjustment.
    f32 view[16], inverseView[16], inverseCamera[16], adjusted[16];
    MapShadowLightView(in, view);
    if (!InvertMatrix(view, inverseView) || !InvertMatrix(cameraProjection, inverseCamera)) return;
    MultiplyMatrix(lightViewProjection, inverseView, adjusted);
    MultiplyMatrix(adjusted, inverseCamera, adjusted);
    adjusted[0] /= ProjectionScale;
    adjusted[5] /= ProjectionScale;
    adjusted[12] -= dx;
    adjusted[13] += dy;
    std::memcpy(in.projection, adjusted, sizeof adjusted);
}

void DrawMapMesh(Ov::Graphics::CommandContext& c) {
    const Kivo::Platform::BgResourceProxy* map = Kivo::Platform::CurrentMap;
    if (map == nullptr || !map->loaded) return;
    c.SetStateFlag(16, false);
    c.SetStateFlag(8, true);
    c.SetStateFlag(64, true);
    c.Append(0x2E, sizeof CasterState, CasterState);
    for (const Kivo::Platform::BgResourceProxy::Mesh& mesh : map->meshes) {
        c.SetState2A(0x100);
        for (const Kivo::Platform::BgResourceProxy::Group& g : mesh.groups) {
            c.SetVertexData(mesh.vertices + g.firstByte);
            c.Draw(3, static_cast<i32>(g.vertexCount));
        }
    }
    c.SetStateFlag(64, false);
}

void DrawMapShadowPass(Ov::Graphics::CommandContext& c, f32 dx, f32 dy, const f32 cameraProjection[16],
                       Ov::Graphics::Texture* previousTarget) {
    const Kivo::Platform::BgResourceProxy* map = Kivo::Platform::CurrentMap;
    const MapShadowInputs& in = g_mapShadowInputs;
    if (map == nullptr || !map->loaded || in.shadowTexture == nullptr) return;
    f32 light[16];
    MapShadowMatrix(in, cameraProjection, dx, dy, light);
    c.PushMatrixA(light);
    f32 parameters[4] = {1.0f, 1.0f, 1.0f, 0.0f};
    std::memcpy(&parameters[3], &in.depthBias, 4);
    c.Append(0x39, sizeof parameters, parameters);
    c.SetResource(in.shadowTexture);
    DrawMapMesh(c);
    c.SetResource(previousTarget);
    c.Append(0x39, sizeof PlainParameters, PlainParameters);
    c.PushMatrixA(cameraProjection);
}

void DrawMapShadowPass(Ov::Graphics::CommandContext& c, f32 dx, f32 dy) {
    const Kivo::Framework::CameraRecord* camera = GetActiveCameraRecord();
    if (camera == nullptr) return;
    f32 view[16], projection[16];
    BuildCameraMatrices(*camera, view, projection);
    KeepDepthInDeviceRange(projection);
    DrawMapShadowPass(c, dx, dy, projection, Kivo::Platform::GetCurrentScreenBuffer().target.get());
}

} // namespace Kivo::Application
