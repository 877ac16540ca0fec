#include "kivo/application/worldmap/WorldmapCameraObject.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "kivo/application/data/SystemDataManager.h"
#include "kivo/application/worldmap/BasePointObject.h"
#include "kivo/application/worldmap/WorldmapCharacterObject.h"
#include "kivo/application/worldmap/WorldmapCursor.h"
#include "kivo/application/worldmap/WorldmapManager.h"
#include "kivo/application/worldmap/WorldmapObjectLayer.h"
#include "kivo/application/worldmap/WorldmapObjectManager.h"
#include "kivo/framework/CameraRecord.h"
#include "kivo/platform/RenderMath.h"
#include "ks/math/Ease.h"

namespace Kivo::Application {

namespace {

constexpr f32 DegreesToRadians = 3.14159265f / 180.0f;
constexpr f32 Epsilon = 1.1920929e-7f;
constexpr int CameraRecordIndex = 2;

template <typename T> T LoadAt(const u8* p, u32 at) {
    T v{};
    if (p != nullptr) std::memcpy(&v, p + at, sizeof v);
    return v;
}

void Normalize3(f32 v[4]) {
    const f32 l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (l > Epsilon)
        for (int i = 0; i < 3; ++i)
            v[i] /= l;
}

void Cross3(f32 out[4], const f32 a[4], const f32 b[4]) {
    const f32 r[4] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0], 0.0f};
    std::memcpy(out, r, sizeof r);
}

f32 Lerp(f32 a, f32 b, f32 t) {
    return a + t * (b - a);
}

// Kesto's ease between: 0 at or before the start, 1 at or after the end.
f32 EaseBetween(int curve, f32 from, f32 value, f32 to) {
    if (value <= from) return 0.0f;
    if (value >= to) return 1.0f;
    return ks::math::ease(curve, (value - from) / (to - from));
}

} // namespace

u16 WorldmapCameraRecordView::U16(u32 at) const {
    return LoadAt<u16>(bytes, at);
}
i16 WorldmapCameraRecordView::I16(u32 at) const {
    return LoadAt<i16>(bytes, at);
}
f32 WorldmapCameraRecordView::F32(u32 at) const {
    return LoadAt<f32>(bytes, at);
}

WorldmapCameraObject::WorldmapCameraObject(WorldmapObjectManager* manager, WorldmapCameraState* state,
                                           const u8* recordBytes)
    : manager(manager), state(state), record{recordBytes} {}

void WorldmapCameraObject::ApplyRecord(WorldmapCameraState& s, const u8* bytes) {
    const WorldmapCameraRecordView r{bytes};
    s.pitch = r.U16(16);
    s.fov = r.U16(18);
    s.nearPlane = r.F32(28);
    s.farPlane = r.F32(32);
    s.distance = r.F32(36);
    s.scrollFactor = r.F32(40);
    s.aspect = 16.0f / 9.0f;
    s.target[3] = 1.0f;
    s.deadZone[0] = r.I16(20);
    s.deadZone[1] = r.I16(22);
    s.deadZone[2] = r.I16(24);
    s.deadZone[3] = 240;
    UpdateProjection(s);
}

void WorldmapCameraObject::UpdateProjection(WorldmapCameraState& s) {
    const f32 a = -s.pitch * DegreesToRadians;
    s.direction[0] = 0.0f;
    s.direction[1] = std::sin(a);
    s.direction[2] = -std::cos(a);
    s.direction[3] = 1.0f;
    Normalize3(s.direction);
}

void WorldmapCameraObject::ApplyCameraSet() {
    WorldmapCameraState& s = *state;
    const f32 z = zoomRatio;
    const WorldmapCameraRecordView& r = record;
    if (r.bytes == nullptr) return;
    if (mapMode == 0) {
        s.distance = Lerp(r.F32(36), r.F32(64), z);
        s.farPlane = Lerp(r.F32(32), r.F32(60), z);
        s.nearPlane = Lerp(r.F32(28), r.F32(56), z);
        s.fov = Lerp(r.U16(18), r.U16(46), z);
        s.pitch = Lerp(r.U16(16), r.U16(44), z);
        for (int i = 0; i < 3; ++i)
            s.deadZone[i] = static_cast<i16>(Lerp(r.I16(20 + 2 * i), r.I16(48 + 2 * i), z));
        s.scrollFactor = Lerp(r.F32(40), r.F32(68), z);
        minimapScale = 1.0f;
    } else {
        s.distance = Lerp(r.F32(148), zoomDistance, z);
        s.farPlane = Lerp(r.F32(144), r.F32(172), z);
        s.nearPlane = Lerp(r.F32(140), r.F32(168), z);
        s.fov = Lerp(r.U16(130), r.U16(158), z);
        for (int i = 0; i < 3; ++i)
            s.deadZone[i] = static_cast<i16>(Lerp(r.I16(132 + 2 * i), r.I16(160 + 2 * i), z));
        s.scrollFactor = Lerp(r.F32(152), r.F32(180), z);
        s.pitch = 89.999f;
        minimapScale = s.distance != 0.0f ? r.F32(148) / s.distance : 1.0f;
    }
    UpdateProjection(s);
}

void WorldmapCameraObject::Clamp(f32 p[4]) const {
    f32 rect[4];
    if (manager == nullptr || !manager->GetLimits(1, rect)) return;
    p[0] = std::clamp(p[0], rect[0], std::max(rect[0], rect[1]));
    p[2] = std::clamp(p[2], rect[2], std::max(rect[2], rect[3]));
}

void WorldmapCameraObject::ApplyTarget() {
    WorldmapCameraState& s = *state;
    Clamp(target);
    f32 up[4] = {0, 1, 0, 0};
    if (std::fabs(up[0] * s.direction[0] + up[1] * s.direction[1] + up[2] * s.direction[2]) > 0.999f) {
        up[1] = 0.0f;
        up[2] = -1.0f;
    }
    f32 right[4];
    Cross3(right, up, s.direction);
    Normalize3(right);
    Cross3(s.up, s.direction, right);
    Normalize3(s.up);
    if (mapMode == 0 && zoomDirection == 1 && transition == 0) {
        s.target[0] = s.target[1] = s.target[2] = s.target[3] = 0.0f;
    } else {
        std::copy(target, target + 4, s.target);
    }
    s.target[1] = 0.0f;
    for (int i = 0; i < 3; ++i)
        s.eye[i] = s.target[i] - s.direction[i] * s.distance;
    s.eye[3] = 1.0f;
}

void WorldmapCameraObject::ZoomStep() {
    if (transition == 0) {
        ApplyCameraSet();
        return;
    }
    transitionCounter += 1.0f;
    const f32 e = EaseBetween(0, 0.0f, transitionCounter, static_cast<f32>(ZoomFrames));
    zoomRatio = std::clamp(zoomDirection == 1 ? e : 1.0f - e, 0.0f, 1.0f);
    ApplyCameraSet();
    target[0] = transitionStart[0] + (transitionEnd[0] - transitionStart[0]) * zoomRatio;
    target[2] = transitionStart[2] + (transitionEnd[2] - transitionStart[2]) * zoomRatio;
    if (transitionCounter >= static_cast<f32>(ZoomFrames)) {
        transition = 0;
        if (zoomFinished != nullptr) zoomFinished(zoomFinishedUser);
    }
}

void WorldmapCameraObject::StartZoom() {
    transition = 1;
    zoomDirection = 0;
    dragging = 0;
    transitionCounter = 0.0f;
    if (mapMode == 1) {
        std::copy(state->target, state->target + 4, transitionStart);
        std::copy(state->target, state->target + 4, transitionEnd);
        return;
    }
    std::copy(state->target, state->target + 4, transitionEnd);
    if (const WorldmapCursor* c = g_worldmapCursor) {
        std::copy(c->world, c->world + 4, transitionStart);
        dragging = c->mode == WorldmapCursor::ModePointer ? 1 : 0;
        if (dragging != 0) {
            std::copy(transitionStart, transitionStart + 4, dragAnchor);
            dragScreen[0] = c->screen[0] * 4.0f;
            dragScreen[1] = c->screen[1] * 4.0f;
            return;
        }
    }
    Clamp(transitionStart);
}

void WorldmapCameraObject::StartMoveTo(const f32 point[4]) {
    transition = 1;
    zoomDirection = 0;
    dragging = 0;
    transitionCounter = 0.0f;
    std::copy(point, point + 4, transitionStart);
    if (mapMode == 1)
        std::copy(point, point + 4, transitionEnd);
    else
        std::copy(state->target, state->target + 4, transitionEnd);
}

void WorldmapCameraObject::ZoomOutToOverview() {
    transition = 1;
    zoomDirection = 1;
    transitionCounter = 0.0f;
    std::copy(state->target, state->target + 4, transitionStart);
    if (mapMode == 0) {
        std::fill(transitionEnd, transitionEnd + 4, 0.0f);
        return;
    }
    // How far out the area's shown points reach on screen decides between the area's two zoom
    // limits (the world-map data's area row); without that row the distance is left as it is.
    f32 box[4] = {0, 0, 0, 0};
    bool any = false;
    if (const BasePointObjectLayer* points = manager != nullptr ? manager->CurrentBasePointLayer() : nullptr)
        for (u32 i = 1; i < points->capacity; ++i) {
            const BasePointObject* p = points->PointAt(i);
            if (p == nullptr || p->record.bytes == nullptr || p->state == 0) continue;
            const f32 r[4] = {p->screenX - 50.0f, p->screenX + 50.0f, p->screenY - 60.0f, p->screenY + 30.0f};
            if (!any) std::copy(r, r + 4, box);
            box[0] = std::min(box[0], r[0]);
            box[1] = std::max(box[1], r[1]);
            box[2] = std::min(box[2], r[2]);
            box[3] = std::max(box[3], r[3]);
            any = true;
        }
    const f32 w = box[1] - box[0], h = box[3] - box[2];
    const f32 c = w > 480.0f ? w / 480.0f : 1.0f, f = h / 270.0f;
    const f32 k = h > 270.0f ? std::max(c, f) : c;
    const int area = g_worldmapManager != nullptr ? g_worldmapManager->currentArea : -1;
    const DataRow row = g_smallSystemTable.FirstTable().Row(area + 1);
    if (area >= 0 && row.available() >= 12) {
        const f32 first = row.F32(4), second = row.F32(8);
        zoomDistance = state->distance * k < first ? second : first;
    }
    zoomRatio = 0.0f;
    std::copy(target, target + 4, transitionEnd);
    Clamp(transitionEnd);
}

void WorldmapCameraObject::FocusBasePoint(int index) {
    std::fill(target, target + 3, 0.0f);
    target[3] = 1.0f;
    const BasePointObjectLayer* points = manager != nullptr ? manager->CurrentBasePointLayer() : nullptr;
    if (points != nullptr && index >= 0)
        if (const BasePointObject* p = points->PointAt(static_cast<u32>(index)))
            std::copy(p->world, p->world + 4, target);
    if (mode != 3) {
        mode = 1;
        behaviour = FollowCursor;
    }
    ApplyTarget();
    moving = 0;
}

void WorldmapCameraObject::ScrollBy(const f32 delta[4]) {
    for (int i = 0; i < 3; ++i)
        target[i] += delta[i];
    Clamp(target);
}

f32 WorldmapCameraObject::DistanceToCursor() const {
    if (g_worldmapCursor == nullptr) return 0.0f;
    const f32* c = g_worldmapCursor->world;
    const f32 d[3] = {c[0] - target[0], c[1] - target[1], c[2] - target[2]};
    return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

// The army marker comes with the world-map manager: until then there is none to measure to.
f32 WorldmapCameraObject::DistanceToActor() const {
    f32 a[4];
    ArmyPosition(a);
    const f32 d[3] = {a[0] - target[0], a[1] - target[1], a[2] - target[2]};
    return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

void WorldmapCameraObject::ArmyPosition(f32 out[4]) const {
    const WorldmapActorObject* army = manager != nullptr ? manager->army : nullptr;
    if (army != nullptr)
        std::copy(army->world, army->world + 4, out);
    else
        std::copy(target, target + 4, out);
}

void WorldmapCameraObject::SetCameraMode(int m) {
    switch (m) {
    case 0:
        mode = 0;
        behaviour = Scroll;
        break;
    case 1:
        if (mode == 3) break;
        behaviour = FollowCursor;
        mode = 1;
        break;
    case 2:
        easeCounter = 0;
        std::copy(target, target + 4, easeStart);
        behaviour = EaseToArmy;
        mode = 2;
        moving = DistanceToActor() > Epsilon ? 1 : 0;
        break;
    case 3:
        easeCounter = 0;
        std::copy(target, target + 4, easeStart);
        behaviour = EaseToCursor;
        mode = 3;
        moving = DistanceToCursor() > Epsilon ? 1 : 0;
        break;
    case 4:
        mode = 4;
        behaviour = None;
        break;
    default:
        break;
    }
}

void WorldmapCameraObject::RunBehaviour() {
    switch (behaviour) {
    case FollowCursor: {
        moving = 0;
        if (transition != 0 || (mapMode == 0 && zoomDirection == 1) || manager == nullptr) return;
        const WorldmapCursor* cursor = g_worldmapCursor;
        if (cursor == nullptr) return;
        if (cursor->mode == WorldmapCursor::ModePointer && cursor->state != WorldmapCursor::StateDirectionSnap) return;
        const f32 cx = 240.0f, cy = state->deadZone[2];
        const f32 rx = state->deadZone[0] * minimapScale, ry = state->deadZone[1] * minimapScale;
        const f32 px = cursor->screen[0] - cx, py = cursor->screen[1] - cy;
        const f32 d = std::sqrt(px * px + py * py);
        if (d <= 0.0f || rx <= 0.0f || ry <= 0.0f) return;
        const f32 t = std::atan2(py, px);
        const f32 L = 1.0f / std::sqrt(std::cos(t) * std::cos(t) / (rx * rx) + std::sin(t) * std::sin(t) / (ry * ry));
        if (d > L) {
            const f32* W = cursor->world;
            for (int i = 0; i < 3; ++i)
                target[i] = W[i] + (target[i] - W[i]) * L / d;
        }
        return;
    }
    case Scroll: {
        if (manager == nullptr) return;
        const f32 v[3] = {manager->stick[0] * manager->stickStrength, manager->stick[1] * manager->stickStrength,
                          manager->stick[2] * manager->stickStrength};
        if (std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]) > 0.00001f)
            for (int i = 0; i < 3; ++i)
                target[i] += v[i] * state->scrollFactor;
        return;
    }
    case EaseToCursor:
    case EaseToArmy: {
        ++easeCounter;
        moving = 1;
        f32 W[4];
        if (behaviour == EaseToCursor && g_worldmapCursor != nullptr)
            std::copy(g_worldmapCursor->world, g_worldmapCursor->world + 4, W);
        else
            ArmyPosition(W);
        const f32 e = EaseBetween(8, 0.0f, static_cast<f32>(easeCounter), static_cast<f32>(ZoomFrames));
        for (int i = 0; i < 3; ++i)
            target[i] = easeStart[i] + (W[i] - easeStart[i]) * e;
        if (easeCounter >= static_cast<u32>(ZoomFrames)) {
            easeCounter = 0;
            moving = 0;
            std::copy(W, W + 3, target);
            if (behaviour == EaseToCursor) {
                behaviour = FollowCursor;
                mode = 1;
            } else {
                behaviour = LockOnArmy;
            }
        }
        return;
    }
    case LockOnArmy:
        moving = 0;
        ArmyPosition(target);
        return;
    case None:
        return;
    }
}

void WorldmapCameraObject::Update() {
    if (behaviour != None) RunBehaviour();
    ZoomStep();
    ApplyTarget();
    UpdateProjection(*state);
    WriteGameCamera();
}

void WorldmapCameraObject::WriteGameCamera() const {
    Framework::CameraRecord& r = Framework::g_cameraRecords[CameraRecordIndex];
    const WorldmapCameraState& s = *state;
    std::copy(s.eye, s.eye + 4, r.eye);
    std::copy(s.target, s.target + 4, r.lookAt);
    std::copy(s.direction, s.direction + 4, r.direction);
    const f32 up[4] = {0.0f, mapMode == 1 ? 0.0f : 1.0f, mapMode == 1 ? -1.0f : 0.0f, 0.0f};
    std::copy(up, up + 4, r.up);
    Kivo::Platform::MakeLookAt(g_gameCamera.view, r.eye, r.lookAt, r.up);
    Kivo::Platform::MakePerspective(g_gameCamera.projection, s.fov * DegreesToRadians, s.aspect, s.nearPlane,
                                    s.farPlane);
}

void WorldmapCameraObject::UnprojectPoint(f32 out[4], f32 x, f32 y, f32 depth) const {
    // Inverse of projection x view by Gauss-Jordan on the column-major product.
    f32 m[16];
    GameCameraViewProjection(m);
    f32 a[4][8];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            a[r][c] = m[4 * c + r];
            a[r][4 + c] = r == c ? 1.0f : 0.0f;
        }
    for (int c = 0; c < 4; ++c) {
        int pivot = c;
        for (int r = c + 1; r < 4; ++r)
            if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
        if (std::fabs(a[pivot][c]) < 1e-12f) {
            std::fill(out, out + 4, 0.0f);
            return;
        }
        std::swap(a[c], a[pivot]);
        const f32 inv = 1.0f / a[c][c];
        for (f32& v : a[c])
            v *= inv;
        for (int r = 0; r < 4; ++r)
            if (r != c) {
                const f32 f = a[r][c];
                for (int k = 0; k < 8; ++k)
                    a[r][k] -= f * a[c][k];
            }
    }
    const f32 p[4] = {x, y, depth, 1.0f};
    f32 w[4] = {};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            w[r] += a[r][4 + c] * p[c];
    const f32 d = w[3] != 0.0f ? w[3] : 1.0f;
    for (int i = 0; i < 3; ++i)
        out[i] = w[i] / d;
    out[3] = 1.0f;
}

} // namespace Kivo::Application
