#include "kivo/application/event/EventCamera.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/BattleManager.h"
#include "kivo/application/battle/BattleView.h"
#include "kivo/application/battle/MapPosition.h"
#include "kivo/application/battle/OBJECT.h"
#include "kivo/application/event/EventActorTable.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

EventCameraRecord g_eventCamera;

constexpr i32 HandoverBlendFrames = 16;

namespace {

using Kivo::Framework::CameraRecord;

f32 Distance(const Vec4& a, const Vec4& b) {
    const f32 dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

Vec4 Point(const f32 v[4]) {
    return {v[0], v[1], v[2], 1.0f};
}

void SetState(i32 state) {
    if (g_eventCamera.state == state) return;
    g_eventCamera.state = state;
    nn::diag::LogVerbose(1, "event: camera hand-over state %d", state);
}

// The battle's view is saved for the give-back.
void SaveBattleCamera() {
    EventCameraRecord& c = g_eventCamera;
    c.saved = BattleCameraRecord();
    std::memcpy(c.savedViewProjection, g_battleManager.camera.viewProjection, sizeof c.savedViewProjection);
    c.savedZoom = g_battleManager.view.zoom;
    c.savedDistance = CameraState(BattleCameraRecord()).distance;
    c.held = 1;
    nn::diag::LogVerbose(1, "event: the event takes the camera (zoom %.2f)", static_cast<double>(c.saved.zoom));
}

// The event takes the camera before its first move. A battle move waiting to start starts, and
// the take waits for it (state 3): the caller's move is kept until then. A battle move still
// running is finished first, so the saved view is the one it was heading for. False while the
// take waits.
bool Take() {
    EventCameraRecord& c = g_eventCamera;
    if (c.state == 3) return false;
    if (c.held != 0 && c.state == 0) return true;
    SetState(1);
    CameraRecord& r = BattleCameraRecord();
    if (CameraState(r).hold != 0) {
        CameraState(r).hold = 0;
        r.active = 1;
        SetState(3);
        nn::diag::LogVerbose(1, "event: the battle's waiting camera move runs before the event takes the camera");
        return false;
    }
    if (r.motionMode != 0 && r.motionMode != 1) {
        r.stepLength = 1e9f;
        Kivo::Framework::Update(r);
        r.motionMode = 0;
    }
    SaveBattleCamera();
    SetState(0);
    return true;
}

f32 PerFrame(f32 speed) {
    return (speed != 0.0f ? speed : EventCameraDefaultSpeed) / 15.0f;
}

// The aim moves to `target` in the current view at speed / 15 world units a frame.
void MoveAim(const Vec4& target, f32 speed) {
    f32 step = PerFrame(speed);
    if (step <= 0.0f) step = PerFrame(0.0f);
    AimCamera(BattleCameraRecord(), target, step);
}

// Eye and aim both move to `eye` and `aim` over `frames` frames (0: the next update).
void MoveOver(const Vec4& eye, int frames) {
    CameraRecord& r = BattleCameraRecord();
    const f32 length = Distance(eye, Point(r.eye));
    const f32 step = frames > 0 ? length / static_cast<f32>(frames) : std::max(length, 1.0f);
    StartInterpolatedMove(r, eye, frames, step, -1.0f);
}

bool ActorPosition(int handle, int kind, Vec4& out) {
    EventActorTable& t = g_eventActorTable;
    EventActorSlot* s = t.FindByHandle(handle);
    const OBJECT* o = s != nullptr ? t.ObjectOf(*s) : nullptr;
    if (o == nullptr) return false;
    out = GetObjectRenderPosition(*o, kind);
    return true;
}

// The move just set up walks to `eye` in the aim mode.
void AimMoveAt(CameraRecord& r, const Vec4& eye) {
    r.moveTarget[0] = eye.x;
    r.moveTarget[1] = eye.y;
    r.moveTarget[2] = eye.z;
    r.moveTarget[3] = 1.0f;
    r.motionMode = CameraAimMode;
    r.motionDone = 0;
    r.active = 1;
}

constexpr i8 ScrollDirections[8][2] = {{2, 0}, {2, 1}, {0, 1}, {-2, 1}, {-2, 0}, {-2, -1}, {0, -1}, {2, -1}};

} // namespace

void InitMoveInterpolation(CameraRecord& r, int frames, f32 a, f32 b) {
    r.motionSteps = static_cast<i16>(std::clamp(frames, 1, 0x7FFF));
    r.motionStep = 0;
    r.stepCount = 0;
    for (int i = 0; i < 3; ++i) {
        r.moveStart[i] = r.eye[i];
        r.lookAtStart[i] = r.lookAt[i];
    }
    r.moveStart[3] = r.lookAtStart[3] = 1.0f;
    // The stepping walks a steps' length a frame; the battle keeps b as the eye's distance.
    r.stepLength = a;
    if (b >= 0.0f) CameraState(r).distance = b;
}

void StartInterpolatedMove(CameraRecord& r, const Vec4& eye, int frames, f32 step, f32 distance) {
    InitMoveInterpolation(r, frames, step, distance);
    AimMoveAt(r, eye);
}

void AimCamera(CameraRecord& r, const Vec4& point, f32 step) {
    const Vec4 eye = ViewEye(point, g_battleManager.view.currentView);
    const f32 length = Distance(eye, Point(r.eye));
    const int frames = step > 0.0f ? static_cast<int>(std::ceil(length / step)) : 1;
    StartInterpolatedMove(r, eye, frames, step, Distance(eye, point));
    nn::diag::LogVerbose(1, "event: the camera aims at (%.2f, %.2f, %.2f) over %d steps", point.x, point.y, point.z,
                         r.motionSteps);
}

u16 GradeOfRecordByte(const u8* record) {
    static constexpr u16 Grades[13] = {0, 0, 2, 2, 1, 1, 1, 1, 3, 3, 3, 3, 3};
    const u8 b = record != nullptr ? record[6] : 0;
    return b < 13 ? Grades[b] : 0;
}

void StartCameraMove(int frames, f32 a, f32 b) {
    CameraRecord& r = BattleCameraRecord();
    InitMoveInterpolation(r, frames, a, b);
    r.moveBytes[0] = r.moveBytes[1] = 0;
    r.moveModeWord = CameraMoveModeWord;
}

void MarkCameraChanged(CameraRecord& r) {
    r.changed = 1;
    const std::ptrdiff_t index = &r - Kivo::Framework::g_cameraRecords;
    nn::diag::LogVerbose(1, "event: the camera's record %d is marked changed",
                         index >= 0 && index < Kivo::Framework::CameraRecordCount ? static_cast<int>(index) : -1);
}

void FocusCamera(const Vec4& point, f32 frames) {
    CameraRecord& r = BattleCameraRecord();
    const Vec4 eye{point.x - r.direction[0] * EventCameraLookDistance,
                   point.y - r.direction[1] * EventCameraLookDistance,
                   point.z - r.direction[2] * EventCameraLookDistance, 1.0f};
    const int n = std::max(1, static_cast<int>(frames));
    const f32 length = Distance(eye, Point(r.eye));
    StartCameraMove(n, std::max(length / static_cast<f32>(n), 0.0001f), EventCameraLookDistance);
    AimMoveAt(r, eye);
    nn::diag::LogVerbose(1, "event: the camera focuses on (%.2f, %.2f, %.2f) from %.0f over %d frames", point.x,
                         point.y, point.z, static_cast<double>(EventCameraLookDistance), n);
}

f32 CopyCameraKeepZoom(CameraRecord& record, const CameraRecord& source, f32 sourceDistance) {
    const f32 zoom = record.zoom;
    record = source;
    record.zoom = zoom;
    if (sourceDistance > 0.0f)
        for (int i = 0; i < 3; ++i)
            record.lookAt[i] = source.eye[i] + source.direction[i] * sourceDistance;
    record.lookAt[3] = 1.0f;
    return Distance(Point(record.lookAt), Point(record.eye));
}

void EventCameraCommand(int kind, int index, i32 a, f32 b, f32 speed) {
    if (!Take()) {
        g_eventCamera.deferred = {1, kind, index, a, b, speed};
        return;
    }
    CameraRecord& r = BattleCameraRecord();
    Vec4 target{};
    switch (kind) {
    case 0: {
        // The actor's cell from the standard distance, over the move's frames.
        i16 cell[2] = {0, 0};
        g_eventActorTable.GetObjectCell(a, cell);
        target = GridToWorld(static_cast<u32>(cell[0]), static_cast<u32>(cell[1]));
        target.w = 1.0f;
        const Vec4 eye{target.x - r.direction[0] * EventCameraLookDistance,
                       target.y - r.direction[1] * EventCameraLookDistance,
                       target.z - r.direction[2] * EventCameraLookDistance, 1.0f};
        FocusCamera(target, std::ceil(Distance(eye, Point(r.eye)) / PerFrame(speed)));
        return;
    }
    case 1: {
        // Both actors framed: the camera pans only as far as keeps them in the speech area.
        Vec4 p{0, 0, 0, 1}, q{0, 0, 0, 1};
        ActorPosition(a, 2, p);
        ActorPosition(static_cast<int>(b), 2, q);
        if (!KeepUnitsInView(p, q, speed))
            nn::diag::LogVerbose(1, "event: camera kind 1 keeps its view: both actors are in it");
        return;
    }
    case 2: {
        if (!ActorPosition(a, 2, target)) target = {0, 0, 0, 1};
        if (Distance(target, Point(r.lookAt)) < 0.1f) return;
        break;
    }
    case 3:
        target = GridToWorld(static_cast<u32>(a), static_cast<u32>(index));
        if (b >= 0.0f) target.y = b * MapHeightStep;
        break;
    case 4: {
        // Back to the view the event took, its zoom with it.
        const int frames = static_cast<int>(speed);
        MoveOver(Point(g_eventCamera.saved.eye), frames);
        const f32 zoom = g_eventCamera.saved.zoom;
        if (frames > 0) {
            if (r.zoom != zoom) StartCameraZoom(r, frames, zoom);
        } else {
            r.zoom = r.zoomTarget = r.zoomFrom = r.zoomTo = zoom;
            r.zoomMode = 0;
        }
        nn::diag::LogVerbose(1, "event: camera reset over %d frames (zoom %.2f)", frames, static_cast<double>(zoom));
        return;
    }
    case 5: {
        if (a < 0 || a > 7) return;
        const f32 side[2] = {ScrollDirections[a][0] * speed * b * Kivo::Framework::g_cameraScale,
                             ScrollDirections[a][1] * speed * b * Kivo::Framework::g_cameraScale};
        const Vec4 eye{r.eye[0] + side[0], r.eye[1], r.eye[2] + side[1], 1.0f};
        MoveOver(eye, static_cast<int>(speed));
        return;
    }
    case 6:
    case 7: {
        target = {0, 0, 0, 1};
        g_eventActorTable.SideCentroid(kind == 6 ? 1 : 2, &target, 0.0f);
        target.w = 1.0f;
        break;
    }
    default:
        return;
    }
    target.w = 1.0f;
    MoveAim(target, speed);
    nn::diag::LogVerbose(1, "event: camera kind %d aims at (%.2f, %.2f, %.2f) at speed %.0f", kind, target.x, target.y,
                         target.z, static_cast<double>(speed != 0.0f ? speed : EventCameraDefaultSpeed));
}

bool ProjectToHudScaled(f32* x, f32* y, const Vec4& position, f32 scale) {
    f32 m[16];
    BuildCameraViewProjection(BattleCameraRecord(), m);
    f32 clip[4];
    for (int r = 0; r < 4; ++r)
        clip[r] = m[r] * position.x + m[4 + r] * position.y + m[8 + r] * position.z + m[12 + r] * position.w;
    if (clip[3] < 0.0f) return false; // behind the camera
    if (x != nullptr) *x = (scale * 0.5f * clip[0] / clip[3] + 0.5f) * HudWidth;
    if (y != nullptr) *y = HudHeight - (scale * 0.5f * clip[1] / clip[3] + 0.5f) * HudHeight;
    return true;
}

bool KeepUnitsInView(const Vec4& a, const Vec4& b, f32 speed) {
    const f32 w = EventCameraSpeechArea[0], h = EventCameraSpeechArea[1];
    const f32 left = (HudWidth - w) / 2, top = (HudHeight - h) / 2 + 20, right = left + w, bottom = top + h;
    f32 ax = 0, ay = 0, bx = 0, by = 0;
    ProjectToHudScaled(&ax, &ay, a, 1.0f);
    ProjectToHudScaled(&bx, &by, b, 1.0f);
    const auto inside = [&](f32 x, f32 y) { return left <= x && x < right && top <= y && y < bottom; };
    const bool aInside = inside(ax, ay);
    if (aInside && inside(bx, by)) return false;
    f32 x = 0, y = 0;
    if (std::fabs(bx - ax) < w && std::fabs(by - ay) < h) {
        // Both fit: their midpoint goes to the middle of the screen.
        x = (ax - HudWidth / 2) + (bx - ax) / 2;
        y = (ay - HudHeight / 2) + (by - ay) / 2;
    } else {
        if (aInside) return false;
        // The pair does not fit together: the first goes just inside the area's nearer edge.
        x = ax < left ? (ax - HudWidth / 2) + w / 2 : ax > right ? (ax - HudWidth / 2) - w / 2 : 0.0f;
        y = ay < top ? (ay - HudHeight / 2) + h / 2 : ay > bottom ? (ay - HudHeight / 2) - h / 2 : 0.0f;
    }
    const CameraRecord& r = BattleCameraRecord();
    const Vec4 eye = Point(r.eye), look = Point(r.lookAt);
    Vec4 f{look.x - eye.x, look.y - eye.y, look.z - eye.z, 0};
    const f32 fl = std::sqrt(f.x * f.x + f.y * f.y + f.z * f.z);
    if (fl <= 0.0f) return false;
    f = {f.x / fl, f.y / fl, f.z / fl, 0};
    const Vec4 up{r.up[0], r.up[1], r.up[2], 0};
    Vec4 side{f.y * up.z - f.z * up.y, f.z * up.x - f.x * up.z, f.x * up.y - f.y * up.x, 0};
    const f32 sl = std::sqrt(side.x * side.x + side.y * side.y + side.z * side.z);
    if (sl <= 0.0f) return false;
    side = {side.x / sl, side.y / sl, side.z / sl, 0};
    // The up vector on screen: perpendicular to the view and the side.
    const Vec4 screenUp{side.y * f.z - side.z * f.y, side.z * f.x - side.x * f.z, side.x * f.y - side.y * f.x, 0};
    const f32 perPixel = SpritePixelScale / (r.zoom > 0.0f ? r.zoom : 1.0f);
    const Vec4 target{look.x + (side.x * x - screenUp.x * y) * perPixel,
                      look.y + (side.y * x - screenUp.y * y) * perPixel,
                      look.z + (side.z * x - screenUp.z * y) * perPixel, 1.0f};
    MoveAim(target, speed);
    nn::diag::LogVerbose(1, "event: camera kind 1 pans by (%.0f, %.0f) to keep both actors in view",
                         static_cast<double>(x), static_cast<double>(y));
    return true;
}

void SetEventCameraZoom(int frames, f32 zoom) {
    if (!Take()) {
        g_eventCamera.deferredZoom = {1, frames, zoom};
        return;
    }
    CameraRecord& r = BattleCameraRecord();
    const f32 z = std::clamp(zoom, 1.0f, 32.0f);
    if (frames > 0) {
        StartCameraZoom(r, frames, z);
    } else {
        r.zoom = r.zoomTarget = r.zoomFrom = r.zoomTo = z;
        r.zoomMode = 0;
    }
    r.active = 1;
    nn::diag::LogVerbose(1, "event: camera zoom to %.2f over %d frames", static_cast<double>(z),
                         frames > 0 ? frames : 0);
}

bool IsEventCameraMoving() {
    return BattleCameraRecord().motionMode != 0 || g_eventCamera.deferred.kept != 0;
}

bool IsEventCameraZooming() {
    return BattleCameraRecord().zoomMode != 0 || g_eventCamera.deferredZoom.kept != 0;
}

void StepEventCameraHandover() {
    EventCameraRecord& c = g_eventCamera;
    CameraRecord& r = BattleCameraRecord();
    switch (c.state) {
    case 2: {
        // The saved view comes back at once; a zoom the event left different blends back.
        const f32 zoom = r.zoom;
        // The saved copy keeps its look-at as it was: a copy has no distance of its own to put
        // it by.
        (void)CopyCameraKeepZoom(r, c.saved, 0.0f);
        MarkCameraChanged(r);
        std::memcpy(g_battleManager.camera.viewProjection, c.savedViewProjection, sizeof c.savedViewProjection);
        nn::diag::LogVerbose(1, "event: the camera goes back to the battle");
        if (std::fabs(zoom - c.saved.zoom) > 0.0001f) {
            StartCameraZoom(r, HandoverBlendFrames, c.saved.zoom);
            SetState(6);
            return;
        }
        g_battleManager.view.zoom = c.savedZoom;
        c.held = 0;
        SetState(r.motionMode != 0 ? 4 : 0);
        return;
    }
    case 6:
        if (r.zoomMode != 0) return;
        c.held = 0;
        g_battleManager.view.zoom = c.savedZoom;
        SetState(r.motionMode != 0 ? 4 : 0);
        return;
    case 4:
        if (r.motionMode == 0) SetState(0);
        return;
    case 7:
        if (r.shake[0] == 0 && r.shake[1] == 0) SetState(0);
        return;
    case 3: {
        // The battle's move has run out: the view it reached is saved and the event's kept
        // moves start.
        if (r.motionMode != 0) return;
        SaveBattleCamera();
        SetState(0);
        const EventCameraRecord::DeferredMove move = c.deferred;
        const EventCameraRecord::DeferredZoom zoom = c.deferredZoom;
        c.deferred = {};
        c.deferredZoom = {};
        if (move.kept != 0) EventCameraCommand(move.kind, move.index, move.a, move.b, move.speed);
        if (zoom.kept != 0) SetEventCameraZoom(zoom.frames, zoom.zoom);
        return;
    }
    default:
        return;
    }
}

bool FinishCameraMove(CameraRecord& r) {
    if (r.motionMode == 0 && r.zoomMode == 0) return false;
    // A glide or an aim jumps to its end at the next step; a timed move's counter goes to its
    // count.
    if (r.motionMode == 2 || r.motionMode == 3 || r.motionMode == CameraAimMode)
        r.stepLength = std::numeric_limits<f32>::max();
    else if (r.motionMode != 0 && r.motionMode != 1)
        r.motionStep = r.motionSteps;
    if (r.zoomMode == 2) {
        r.zoom = r.zoomTarget;
        r.zoomMode = 0;
    } else if (r.zoomMode != 0) {
        r.zoomStep = r.zoomSteps;
    }
    return true;
}

void FinishEventCameraMove() {
    if (g_eventCamera.held == 0) return;
    if (FinishCameraMove(BattleCameraRecord()))
        nn::diag::LogVerbose(1, "event: the camera's move is finished for the skip");
}

void GiveBackEventCamera() {
    EventCameraRecord& c = g_eventCamera;
    if (c.state == 3) {
        // The event ends before it took the camera: its kept moves go, the battle's runs out.
        c.deferred = {};
        c.deferredZoom = {};
        SetState(4);
        return;
    }
    if (c.held == 0) return;
    // The view comes back at once: the event's last frame may already be the battle's.
    SetState(2);
    StepEventCameraHandover();
}

void ResetEventCamera() {
    g_eventCamera = EventCameraRecord{};
}

} // namespace Kivo::Application
