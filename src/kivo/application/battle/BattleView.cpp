// The battle view: which of the three views is shown, the animated switch between them, the
// look-at moves that keep a point inside the safe area, and the battle camera record's matrices.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/BattleView.h"
#include "kivo/application/battle/BattleManager.h"
#include "kivo/application/battle/BattleSetup.h"
#include "kivo/application/battle/MapPosition.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/event/EventCamera.h"
#include "kivo/framework/SoundEffects.h"

namespace Kivo::Application {

using Kivo::Framework::CameraRecord;

Vec4 ViewDirection[3] = {
    {-0.6123724f, -0.5f, -0.6123724f, 1.0f}, {0.0f, -0.9950371f, -0.0995037f, 1.0f}, {-0.0995037f, -0.9950371f, 0.0f, 1.0f}};
Vec4 ViewUp[3] = {
    {-0.3535534f, 0.8660254f, -0.3535534f, 0.0f}, {0.0f, 0.0995037f, -0.9950373f, 0.0f}, {-0.9950373f, 0.0995037f, 0.0f, 0.0f}};
ViewSwitchRecord g_viewSwitchRecord;
ViewSwitchState g_viewSwitchState;

namespace {

constexpr f32 Epsilon = 1.1920929e-7f;
constexpr f32 EyePlane = -50.0f;
constexpr f32 NearPlane = 1.0f;
constexpr f32 FarPlane = 200.0f;
constexpr f32 FramesPerSecond = 60.0f;
constexpr f32 LookSpeed = 15.0f; // world units a second
constexpr int SearchDepthLimit = 80;

Vec4 Sub(const Vec4& a, const Vec4& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w};
}
Vec4 Add(const Vec4& a, const Vec4& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w};
}
Vec4 Scale(const Vec4& a, f32 s) {
    return {a.x * s, a.y * s, a.z * s, a.w * s};
}
f32 Dot3(const Vec4& a, const Vec4& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
f32 Length3(const Vec4& a) {
    return std::sqrt(Dot3(a, a));
}
Vec4 Cross3(const Vec4& a, const Vec4& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f};
}
// A length at or below the float epsilon is not inverted.
Vec4 Normalize3(const Vec4& a) {
    const f32 l = Length3(a);
    const f32 u = l > Epsilon ? 1.0f / l : l;
    return {a.x * u, a.y * u, a.z * u, a.w};
}
Vec4 Point(const Vec4& v) {
    return {v.x, v.y, v.z, 1.0f};
}
Vec4 Load(const f32 v[4]) {
    return {v[0], v[1], v[2], v[3]};
}
void Store(f32 out[4], const Vec4& v) {
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
    out[3] = v.w;
}

f32 AngleBetween(const Vec4& a, const Vec4& b) {
    const f32 d = Dot3(Normalize3(a), Normalize3(b));
    if (d >= 1.0f) return 0.0f;
    if (d <= -1.0f) return std::numbers::pi_v<f32>;
    return std::acos(d);
}

// Turns v about the unit axis by angle.
Vec4 Rotate(const Vec4& v, const Vec4& axis, f32 angle) {
    const f32 c = std::cos(angle), s = std::sin(angle), t = 1.0f - c;
    const f32 x = axis.x, y = axis.y, z = axis.z;
    return {(c + x * x * t) * v.x + (x * y * t - z * s) * v.y + (x * z * t + y * s) * v.z,
            (y * x * t + z * s) * v.x + (c + y * y * t) * v.y + (y * z * t - x * s) * v.z,
            (z * x * t - y * s) * v.x + (z * y * t + x * s) * v.y + (c + z * z * t) * v.z, v.w};
}

Vec4 Transform(const f32 m[16], const Vec4& v) {
    return {m[0] * v.x + m[4] * v.y + m[8] * v.z + m[12] * v.w, m[1] * v.x + m[5] * v.y + m[9] * v.z + m[13] * v.w,
            m[2] * v.x + m[6] * v.y + m[10] * v.z + m[14] * v.w, m[3] * v.x + m[7] * v.y + m[11] * v.z + m[15] * v.w};
}

// Normalised device coordinates of a world point.
Vec4 ToNdc(const f32 m[16], const Vec4& p) {
    const Vec4 c = Transform(m, Point(p));
    const f32 w = c.w != 0.0f ? c.w : 1.0f;
    return {c.x / w, c.y / w, c.z / w, 1.0f};
}

bool ValidCell(i32 cell) {
    return cell >= 0 && (cell & 0x8000) == 0;
}

Vec4 CellPosition(i32 cell) {
    const PackedCell c = PackedCell::FromPacked(static_cast<u32>(cell));
    return GridToWorld(c.x, c.y);
}

f32 WorldPerPixel(f32 zoom) {
    return SpritePixelScale / (zoom > 0.0f ? zoom : 1.0f);
}

// The battle camera's view-projection when it looks at `target` along `direction` with `up`.
void AimedViewProjection(const Vec4& target, const Vec4& direction, const Vec4& up, f32 out[16]) {
    CameraRecord aimed = BattleCameraRecord();
    const Vec4 eye = target + Scale(direction, EyePlane - Dot3(direction, target));
    Store(aimed.eye, Point(eye));
    Store(aimed.lookAt, Point(target));
    Store(aimed.up, up);
    Store(aimed.direction, direction);
    BuildCameraViewProjection(aimed, out);
}

void ViewMatrixFor(u32 view, const Vec4& target, f32 out[16]) {
    AimedViewProjection(target, ViewDirection[view], ViewUp[view], out);
}

// The world point under `ndc` at `height` through `m`.
Vec4 Unproject(const f32 m[16], f32 x, f32 y, f32 height) {
    Vec4 out;
    const Vec4 n{x, y, 0.0f, 1.0f};
    UnprojectToHeight(&out, &n, m, 1.0f, height);
    return out;
}

// The target that puts `cursor` at the screen point (x, y) under the aim through `m`.
Vec4 TargetKeeping(const f32 m[16], const Vec4& cursor, f32 x, f32 y) {
    const Vec4 centre = Unproject(m, 0.0f, 0.0f, cursor.y);
    const Vec4 under = Unproject(m, x, y, cursor.y);
    return Point(cursor + Sub(centre, under));
}

f32 Overflow(const Vec4& ndc, f32 marginX, f32 marginY) {
    const f32 x = 1.0f - 2.0f * marginX, y = 1.0f - 2.0f * marginY;
    return std::max(0.0f, ndc.y - y) + std::max(0.0f, -y - ndc.y) + std::max(0.0f, ndc.x - x) +
           std::max(0.0f, -x - ndc.x);
}

i32 RoundHalfAway(f32 v) {
    return static_cast<i32>(v < 0.0f ? v - 0.5f : v + 0.5f);
}

void PublishViewSwitch(int kind, u32 view, const Vec4& target) {
    ViewSwitchRecord& r = g_viewSwitchRecord;
    if (kind != 1) r.switchActive = 0;
    r.switchView = static_cast<i32>(view);
    if (kind != 1) return;
    Vec4 a, b;
    GetMapBounds(a, b);
    const Vec4 centre{(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f, 1.0f};
    f32 m[16];
    BuildCameraViewProjection(BattleCameraRecord(), m);
    r.mapCentreFrom = ToNdc(m, centre);
    ViewMatrixFor(view, target, m);
    r.mapCentreTo = ToNdc(m, centre);
    r.switchActive = 1;
}

PackedCell CursorCell() {
    const Battle* b = GetCurrentBattle();
    return b != nullptr ? b->cursorCell : PackedCell::FromPacked(0xFFFFFFFFu);
}

bool ViewTransitionStep(CameraRecord& camera, u64 data) {
    BattleView& view = g_battleManager.view;
    ViewSwitchState& s = *reinterpret_cast<ViewSwitchState*>(data);
    // 1.
    view.changed = 1;
    s.progress += (s.progress > 0.8f || s.progress < 0.2f) ? 0.05f : 0.1f;
    if (s.progress > 1.0f) s.progress = 1.0f;
    s.blend = s.toView == 0 ? 1.0f - s.progress : s.progress;
    if (s.current != nullptr) *s.current = s.toView;
    // 5.
    if (s.progress >= 1.0f) {
        const Vec4 eye = ViewEye(s.finalTarget, s.toView);
        Store(camera.direction, ViewDirection[s.toView]);
        SetCameraLookAt(camera, eye, s.finalTarget);
        CameraState(camera).distance = Length3(Sub(eye, s.finalTarget));
        CameraState(camera).viewBlend = s.blend;
        PublishViewSwitch(2, s.toView, s.finalTarget);
        return true;
    }
    // 2.-4.
    const Vec4 direction = Rotate(s.fromDirection, s.directionAxis, s.directionAngle * s.progress);
    const Vec4 up = Rotate(s.fromUp, s.upAxis, s.upAngle * s.progress);
    Vec4 target;
    if (s.keepCursor != 0) {
        const f32 x = s.cursorFromScreen.x + (s.cursorToScreen.x - s.cursorFromScreen.x) * s.progress;
        const f32 y = s.cursorFromScreen.y + (s.cursorToScreen.y - s.cursorFromScreen.y) * s.progress;
        f32 m[16];
        AimedViewProjection(s.cursorWorld, direction, up, m);
        target = TargetKeeping(m, s.cursorWorld, x, y);
    } else {
        target = Point(s.fromTarget + Scale(Sub(s.toTarget, s.fromTarget), s.progress));
    }
    const Vec4 eye = target + Scale(direction, EyePlane - Dot3(direction, target));
    Store(camera.eye, Point(eye));
    Store(camera.lookAt, target);
    Store(camera.up, up);
    Store(camera.direction, direction);
    CameraState(camera).viewBlend = s.blend;
    return false;
}

} // namespace

CameraRecordState& CameraState(const CameraRecord& record) {
    static CameraRecordState states[Kivo::Framework::CameraRecordCount];
    const std::ptrdiff_t i = &record - Kivo::Framework::g_cameraRecords;
    // A record outside the five (a copy) shares one scratch state.
    static CameraRecordState scratch;
    return i >= 0 && i < Kivo::Framework::CameraRecordCount ? states[i] : scratch;
}

CameraRecord& BattleCameraRecord() {
    return Kivo::Framework::g_cameraRecords[0];
}

void SetBaseViewOrientation(f32 yaw, f32 pitch) {
    const f32 c = std::cos(pitch);
    ViewDirection[0] = {-c * std::sin(yaw), -std::sin(pitch), -c * std::cos(yaw), 1.0f};
    const Vec4 d = ViewDirection[0];
    const Vec4 side = Normalize3(Cross3(d, Vec4{0.0f, 1.0f, 0.0f, 0.0f}));
    const Vec4 up = Normalize3(Cross3(side, d));
    ViewUp[0] = {up.x, up.y, up.z, 0.0f};
}

Vec4 ViewEye(const Vec4& target, u32 view) {
    const Vec4& d = ViewDirection[view < 3 ? view : 0];
    return Point(target + Scale(d, EyePlane - Dot3(d, target)));
}

// ---- Camera record operations ----

CameraRecord* GetActiveCameraRecord() {
    for (int i = Kivo::Framework::CameraRecordCount - 1; i >= 1; --i)
        if (Kivo::Framework::g_cameraRecords[i].active != 0) return &Kivo::Framework::g_cameraRecords[i];
    return &Kivo::Framework::g_cameraRecords[0];
}

bool IsActiveCamera(const CameraRecord& record) {
    return &record == GetActiveCameraRecord();
}

void StartCameraZoom(CameraRecord& record, i32 frames, f32 target) {
    record.StartZoomLerp(frames, target);
    record.zoomEase = 2;
    record.zoomMode = 4;
    MarkCameraChanged(record);
}

bool StartCameraZoomIfChanged(CameraRecord& record, i32 soundId, bool playSound, f32 target) {
    if (record.zoom == target) return false;
    StartCameraZoom(record, 16, target);
    if (playSound) Kivo::Framework::PlaySe(soundId, 0, true, 1.0f);
    return true;
}

void StartCameraMove(CameraRecord& record, const Vec4& eye, f32 duration, f32 distance) {
    if (distance >= 0.0f) CameraState(record).distance = distance;
    const f32 length = Length3(Sub(eye, Load(record.eye)));
    const f32 frames = std::max(1.0f, duration * FramesPerSecond);
    const f32 position[3] = {eye.x, eye.y, eye.z};
    record.SetMoveTarget(position, 0);
    record.stepLength = length / frames;
    record.motionMode = 2;
    record.active = 1;
}

void StartCameraPan(CameraRecord& record, u8 mode, f32 dx, f32 dy) {
    const f32 position[3] = {record.eye[0], record.eye[1], record.eye[2]};
    record.SetMoveTarget(position, 0);
    record.panMode = mode;
    record.slideX = dx;
    record.slideY = dy;
    record.motionStep = 0;
    record.motionSteps = 1;
    record.motionMode = 4;
    record.motionEase = 0;
    record.active = 1;
}

void SetCameraUpdateCallback(CameraRecord& record, CameraRecord::MoveCallback callback, void* data) {
    record.moveCallback = callback;
    record.moveCallbackArg = reinterpret_cast<u64>(data);
    record.motionMode = 1;
    record.active = 1;
}

void ResetCameraRecord(CameraRecord& record) {
    CameraState(record).hold = 0;
    record.active = 1;
}

void SetCameraLookAt(CameraRecord& record, const Vec4& eye, const Vec4& target) {
    Store(record.eye, Point(eye));
    Store(record.lookAt, Point(target));
    const Vec4 d = Normalize3(Sub(target, eye));
    const Vec4 side = Normalize3(Cross3(d, Vec4{0.0f, 1.0f, 0.0f, 0.0f}));
    const Vec4 up = Normalize3(Cross3(side, d));
    Store(record.up, Vec4{up.x, up.y, up.z, 0.0f});
}

void PlaceCameraLookAt(CameraRecord& record, const Vec4& eye, const Vec4& target, bool measure) {
    SetCameraLookAt(record, eye, target);
    record.motionMode = 0;
    if (measure) CameraState(record).distance = Length3(Sub(eye, target));
}

void BuildCameraMatrices(const CameraRecord& record, f32 view[16], f32 projection[16]) {
    // The effect camera's offsets: the first moves eye and target together (the picture slides),
    // the second the eye alone (the view turns about the target).
    const Vec4 a{record.offsetA[0], record.offsetA[1], record.offsetA[2], 0.0f};
    const Vec4 b{record.offsetB[0], record.offsetB[1], record.offsetB[2], 0.0f};
    const Vec4 eye = Add(Add(Load(record.eye), a), b);
    Vec4 f = Normalize3(Sub(Add(Load(record.lookAt), a), eye));
    if (Length3(f) <= Epsilon) f = Normalize3(Load(record.direction));
    Vec4 s = Normalize3(Cross3(f, Load(record.up)));
    if (Length3(s) <= Epsilon) s = Normalize3(Cross3(f, Vec4{0.0f, 0.0f, -1.0f, 0.0f}));
    const Vec4 u = Cross3(s, f);
    const Vec4 rows[3] = {s, u, Scale(f, -1.0f)};
    for (int r = 0; r < 3; ++r) {
        view[r] = rows[r].x;
        view[4 + r] = rows[r].y;
        view[8 + r] = rows[r].z;
        view[12 + r] = -Dot3(rows[r], eye);
    }
    view[3] = view[7] = view[11] = 0.0f;
    view[15] = 1.0f;
    // The view is parallel: the camera's distance scales what it covers, about the default.
    const f32 d = record.distance, d0 = g_battleManager.defaultCameraDistance;
    const f32 reach = d > 0.0f && d0 > 0.0f ? d / d0 : 1.0f;
    const f32 perPixel = WorldPerPixel(record.zoom) * reach;
    const f32 hw = HudWidth * 0.5f * perPixel, hh = HudHeight * 0.5f * perPixel;
    for (int i = 0; i < 16; ++i)
        projection[i] = 0.0f;
    projection[0] = 1.0f / hw;
    projection[5] = 1.0f / hh;
    projection[10] = -2.0f / (FarPlane - NearPlane);
    projection[14] = -(FarPlane + NearPlane) / (FarPlane - NearPlane);
    projection[15] = 1.0f;
}

void KeepDepthInDeviceRange(f32 projection[16]) {
    for (int c = 0; c < 4; ++c)
        projection[4 * c + 2] = 0.5f * projection[4 * c + 2] + 0.5f * projection[4 * c + 3];
}

void BuildCameraViewProjection(const CameraRecord& record, f32 out[16]) {
    f32 v[16], p[16];
    BuildCameraMatrices(record, v, p);
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            f32 sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += p[4 * k + r] * v[4 * c + k];
            out[4 * c + r] = sum;
        }
}

void UpdateBattleCameras() {
    UpdateCameras();
    BattleCameraViewSetup();
}

void BattleCameraViewSetup() {
    const CameraRecord& camera = BattleCameraRecord();
    if (camera.active == 0) return;
    f32* vp = g_battleManager.camera.viewProjection;
    BuildCameraViewProjection(camera, vp);
    // The screen-box projection reads its matrices row by row.
    for (f32(&m)[16] : Kivo::Framework::g_cameraViewProjection)
        Kivo::Framework::Transpose4x4(m, vp);
    g_battleManager.view.zoom = camera.zoom;
}

void GetMapBounds(Vec4& a, Vec4& b) {
    const BattleMapMetrics& m = g_battleMapMetrics;
    const int w = GetMapWidth(), d = GetMapHeight();
    f32 top = 0.0f;
    if (const Battle* battle = GetCurrentBattle())
        for (int z = 0; z < d; ++z)
            for (int x = 0; x < w; ++x)
                top = std::max(top, static_cast<f32>(battle->grid.cells[CellIndex(static_cast<u32>(x), static_cast<u32>(z))].height) *
                                        MapHeightStep);
    a = {0.0f, 0.0f, 0.0f, 1.0f};
    b = {m.cellWidth * static_cast<f32>(w), top, m.cellDepth * static_cast<f32>(d), 1.0f};
}

// ---- View requests ----

void SetBaseView(BattleView& v, u32 view) {
    v.baseView = view;
    const u32 resolved = v.ResolvedView();
    if (resolved != v.currentView) SetViewImmediately(v, resolved);
}

void SetBaseViewAnimated(BattleView& v, u32 view, PackedCell cell) {
    v.selectView = BattleView::NoView;
    v.baseView = view;
    SwitchView(v, v.ResolvedView(), static_cast<i32>(cell.Packed()), false);
}

void RequestInputView(BattleView& v, u32 view) {
    v.returnToDefault = 0;
    v.inputView = view;
    const u32 resolved = v.ResolvedView();
    SwitchView(v, resolved, GetDefaultViewCell(v, resolved), false);
}

void ClearInputView(BattleView& v) {
    RequestInputView(v, BattleView::NoView);
}

void SetSelectView(BattleView& v, u32 view) {
    v.selectView = view;
    SwitchView(v, v.ResolvedView(), -1, true);
}

void ClearSelectView(BattleView& v) {
    SetSelectView(v, BattleView::NoView);
}

void SetActionView(BattleView& v, u32 view, i32 cell) {
    v.actionView = view;
    SwitchView(v, v.ResolvedView(), cell, false);
}

void ClearActionViews(BattleView& v) {
    v.selectView = v.actionView = BattleView::NoView;
    SwitchView(v, v.ResolvedView(), -1, true);
}

bool ClearOverrideView(BattleView& v) {
    v.overrideView = BattleView::NoView;
    const u32 resolved = v.ResolvedView();
    if (resolved == v.currentView) return false;
    SwitchView(v, resolved, -1, false);
    return true;
}

void SetCameraViewAtDefault(BattleView& v, u32 view) {
    SwitchView(v, view, GetDefaultViewCell(v, view), true);
}

i32 GetDefaultViewCell(BattleView& v, u32 view) {
    return FindViewCell(v, view, -1, -1);
}

i32 FindViewCell(BattleView& v, u32 view, i32 a, i32 b, int depth) {
    const PackedCell cursor = CursorCell();
    const i32 c = static_cast<i32>(cursor.Packed());
    if (view > 2 || !ValidCell(c)) return a;
    const Vec4 cursorWorld = GridToWorld(cursor.x, cursor.y);
    const Vec4 target = Load(BattleCameraRecord().lookAt);
    f32 ma[16], mb[16];
    ViewMatrixFor(view, ValidCell(a) ? CellPosition(a) : target, ma);
    ViewMatrixFor(view, ValidCell(b) ? CellPosition(b) : target, mb);
    const f32 oa = Overflow(ToNdc(ma, cursorWorld), v.marginX, v.marginY);
    const f32 ob = Overflow(ToNdc(mb, cursorWorld), v.marginX, v.marginY);
    if (oa == 0.0f) return a;
    if (ob == 0.0f) return b;
    // The search walks one cell a level towards the cursor; past any map's size it gives the
    // cursor itself.
    if (depth >= SearchDepthLimit) return c;
    const bool takeA = oa < ob;
    const i32 chosen = takeA ? a : b;
    i32 cx, cy;
    if (ValidCell(chosen)) {
        const PackedCell p = PackedCell::FromPacked(static_cast<u32>(chosen));
        cx = p.x;
        cy = p.y;
    } else {
        const Vec4 centre = Unproject(takeA ? ma : mb, 0.0f, 0.0f, 0.0f);
        const f32 w = static_cast<f32>(std::max(GetMapWidth() - 1, 0));
        const f32 d = static_cast<f32>(std::max(GetMapHeight() - 1, 0));
        cx = RoundHalfAway(std::clamp(centre.x, 0.0f, w));
        cy = RoundHalfAway(std::clamp(centre.z, 0.0f, d));
    }
    const i32 sx = cx > cursor.x ? -1 : 1;
    const i32 sy = cy > cursor.y ? -1 : 1;
    auto pack = [](i32 x, i32 y) { return static_cast<i32>(PackedCell{static_cast<u16>(x), static_cast<u16>(y)}.Packed()); };
    const i32 na = cx == cursor.x ? pack(cx, cy + sy) : pack(cx + sx, cy);
    const i32 nb = cy == cursor.y ? na : pack(cx, cy + sy);
    return FindViewCell(v, view, na, nb, depth + 1);
}

void SwitchView(BattleView& v, u32 view, i32 cell, bool explicitTarget) {
    // 1. Only the three views exist.
    if (v.enabled == 0 || view == v.currentView || view > 2) return;
    CameraRecord& camera = BattleCameraRecord();
    ViewSwitchState& s = g_viewSwitchState;
    // 2.
    s.current = &v.currentView;
    s.toView = view;
    v.settleCountdown = ViewSettleFrames;
    s.keepCursor = 0;
    s.fromTarget = Load(camera.lookAt);
    // 3.
    if (explicitTarget) {
        s.toTarget = ValidCell(cell) ? CellPosition(cell) : Load(camera.lookAt);
        s.finalTarget = s.toTarget;
    } else {
        // 4. The cursor keeps its place on screen, clamped into the margins.
        const PackedCell cursor = CursorCell();
        if (ValidCell(static_cast<i32>(cursor.Packed()))) {
            const Vec4 world = GridToWorld(cursor.x, cursor.y);
            f32 now[16];
            BuildCameraViewProjection(camera, now);
            const Vec4 ndc = ToNdc(now, world);
            const f32 x = std::clamp(ndc.x, 2.0f * v.marginX - 1.0f, 1.0f - 2.0f * v.marginX);
            const f32 y = std::clamp(ndc.y, 2.0f * v.marginY - 1.0f, 1.0f - 2.0f * v.marginY);
            f32 next[16];
            ViewMatrixFor(view, Load(camera.lookAt), next);
            const Vec4 centre = Unproject(next, 0.0f, 0.0f, world.y);
            const Vec4 clamped = Unproject(next, x, y, world.y);
            s.toTarget = ClampTargetToMapView(v, view, Point(world + Sub(centre, clamped)));
            s.cursorFromScreen = ndc;
            s.cursorToScreen = {x, y, ndc.z, ndc.w};
            s.cursorWorld = world;
            s.cursorWorldEnd = Point(Sub(s.toTarget, centre) + clamped);
            s.keepCursor = 1;
            s.finalTarget = s.toTarget;
        }
    }
    // 5.
    s.fromDirection = ViewDirection[v.currentView < 3 ? v.currentView : 0];
    s.directionAxis = Normalize3(Cross3(s.fromDirection, ViewDirection[view]));
    s.directionAngle = AngleBetween(s.fromDirection, ViewDirection[view]);
    s.fromUp = ViewUp[v.currentView < 3 ? v.currentView : 0];
    s.upAxis = Normalize3(Cross3(s.fromUp, ViewUp[view]));
    s.upAngle = AngleBetween(s.fromUp, ViewUp[view]);
    // 6.
    s.progress = 0.0f;
    SetCameraUpdateCallback(camera, ViewTransitionStep, &s);
    PublishViewSwitch(1, view, s.toTarget);
}

void SetViewImmediately(BattleView& v, u32 view) {
    if (view > 2) return;
    CameraRecord& camera = BattleCameraRecord();
    const Vec4 target = Load(camera.lookAt);
    const Vec4 eye = ViewEye(target, view);
    SetCameraLookAt(camera, eye, target);
    v.currentView = view;
    Store(camera.direction, ViewDirection[view]);
    PlaceCameraLookAt(camera, eye, target, true);
    g_viewSwitchState.blend = view != 0 ? 1.0f : 0.0f;
    CameraState(camera).viewBlend = g_viewSwitchState.blend;
    v.changed = 1;
    PublishViewSwitch(0, view, target);
}

// ---- Look-ats ----

void LookAtPosition(BattleView& v, const Vec4& pos, f32 minDuration, bool keepMargins) {
    CameraRecord& camera = BattleCameraRecord();
    if (camera.motionMode == 1) return;
    const Vec4 eyeNow = Load(camera.eye);
    Vec4 target = pos;
    if (keepMargins) {
        f32 m[16];
        BuildCameraViewProjection(camera, m);
        const Vec4 ndc = ToNdc(m, pos);
        const f32 a = 1.0f - 2.0f * v.lookMarginX, b = 1.0f - 2.0f * v.lookMarginY;
        auto over = [](f32 v, f32 limit) {
            if (v < -limit) return (limit + v) / v;
            if (v > limit) return (v - limit) / v;
            return 0.0f;
        };
        const f32 share = std::max(over(ndc.x, a), over(ndc.y, b));
        if (!(share > 0.0f)) return;
        // The current target moved along the viewing ray to the point's height.
        const Vec4 look = Load(camera.lookAt);
        const f32 run = look.y - eyeNow.y;
        const f32 t = run != 0.0f ? (pos.y - eyeNow.y) / run : 1.0f;
        const Vec4 level = Point(eyeNow + Scale(Sub(look, eyeNow), t));
        target = Point(level + Scale(Sub(pos, level), share));
    }
    const Vec4 eye = ViewEye(target, v.currentView);
    const f32 duration = std::max(minDuration, Length3(Sub(eye, eyeNow)) / LookSpeed);
    StartCameraMove(camera, eye, duration, Length3(Sub(eye, pos)));
    v.settleCountdown = ViewSettleFrames;
}

int LookAtCell(BattleView& v, PackedCell cell, bool keepMargins, f32 minDuration) {
    LookAtPosition(v, GridToWorld(cell.x, cell.y), minDuration, keepMargins);
    return 0;
}

void LookAtUnit(BattleView& v, const UNIT& unit, bool keepMargins, f32 minDuration) {
    LookAtPosition(v, GetObjectRenderPosition(unit, 2), minDuration, keepMargins);
}

bool LookAtCellIfOffscreen(BattleView& v, PackedCell cell, bool keepMargins) {
    i16 offset[2] = {0, 0};
    const bool ok = ScreenEdgeOffset(v.marginX, v.marginY, offset, cell);
    if (ok && (offset[0] != 0 || offset[1] != 0)) {
        LookAtCell(v, cell, keepMargins);
        return false;
    }
    return ok;
}

bool FollowUnit(BattleView& v, const UNIT& unit, bool keepMargins) {
    return LookAtCellIfOffscreen(v, unit.cell, keepMargins);
}

bool IsBattleViewSettled(const BattleView& v) {
    const CameraRecord& camera = Kivo::Framework::g_cameraRecords[0];
    return IsActiveCamera(camera) && (v.settleCountdown == 0 || (camera.motionMode == 0 && camera.zoomMode == 0));
}

Vec4 ClampTargetToMapView(const BattleView&, u32 view, const Vec4& target) {
    if (view != 1 && view != 2) return target;
    Vec4 a, b;
    GetMapBounds(a, b);
    f32 m[16];
    ViewMatrixFor(view, target, m);
    f32 rect[4];
    ProjectMapBounds(rect, a, b, m);
    const f32 w = rect[1] - rect[0], h = rect[3] - rect[2];
    f32 sx = 240.0f - rect[0] - (w < 256.0f ? 112.0f - (256.0f - w) / 2.0f : 112.0f) + 112.0f;
    f32 sy = 135.0f - rect[2] - (h < 192.0f ? 104.0f - (192.0f - h) / 2.0f : 104.0f) + 104.0f;
    // A slack within the map's own extent leaves that axis alone.
    if (sx >= 0.0f) sx = sx > w ? sx - w : 0.0f;
    if (sy >= 0.0f) sy = sy > h ? sy - h : 0.0f;
    const f32 perPixel = WorldPerPixel(BattleCameraRecord().zoom);
    sx *= perPixel;
    sy *= perPixel;
    Vec4 out = target;
    if (view == 2) {
        out.z = target.z + sx;
        out.x = target.x - sy;
    } else {
        out.x = target.x - sx;
        out.z = target.z - sy;
    }
    return out;
}

void SetZoomFraction(const BattleView& v, f32 x) {
    const f32 target = v.zoomNear + (v.zoomFar - v.zoomNear) * x;
    CameraRecord& camera = BattleCameraRecord();
    if (camera.zoom != target) StartCameraZoom(camera, 16, target);
}

void SetBaseViewAt(BattleView& v, u32 view, bool atCursor) {
    const i32 cell = atCursor ? static_cast<i32>(CursorCell().Packed()) : GetDefaultViewCell(v, view);
    SetBaseViewAnimated(v, view, PackedCell::FromPacked(static_cast<u32>(cell)));
}

} // namespace Kivo::Application
