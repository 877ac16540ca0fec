#pragma once
// The battle view over camera record 0: the view requests and the animated switch among the
// three views, the look-ats that keep a point inside the safe area, the zoom transitions, the
// choice of the active camera record and the matrices the HUD projection and the map draw use.
#include "common/Types.h"
#include "kivo/application/battle/BattleSetup.h"
#include "kivo/application/battle/OBJECT.h"
#include "kivo/framework/CameraRecord.h"

namespace Kivo::Application {

class UNIT;

// Camera record 0.
Kivo::Framework::CameraRecord& BattleCameraRecord();
// The viewing direction and up vector of views 0, 1 and 2.
extern Vec4 ViewDirection[3];
extern Vec4 ViewUp[3];
// Row 0 from the base orientation turned by `yaw` and `pitch` (radians).
void SetBaseViewOrientation(f32 yaw, f32 pitch);
// The eye for `target` in `view`: on the plane dot(D, P) = -50.
Vec4 ViewEye(const Vec4& target, u32 view);

// The highest of records 4 to 1 that is active, else record 0.
Kivo::Framework::CameraRecord* GetActiveCameraRecord();
bool IsActiveCamera(const Kivo::Framework::CameraRecord& record);
// Ease-out from the current zoom; 0 frames zoom in one.
void StartCameraZoom(Kivo::Framework::CameraRecord& record, i32 frames, f32 target);
bool StartCameraZoomIfChanged(Kivo::Framework::CameraRecord& record, i32 soundId, bool playSound, f32 target);
// Eye and look-at glide together until the eye reaches `eye`, over `duration` seconds; a
// negative distance keeps the stored one.
void StartCameraMove(Kivo::Framework::CameraRecord& record, const Vec4& eye, f32 duration, f32 distance);
void StartCameraPan(Kivo::Framework::CameraRecord& record, u8 mode, f32 dx, f32 dy);
void SetCameraUpdateCallback(Kivo::Framework::CameraRecord& record, Kivo::Framework::CameraRecord::MoveCallback callback,
                             void* data);
void ResetCameraRecord(Kivo::Framework::CameraRecord& record);
// The up vector is the unit vector perpendicular to the view in the vertical plane through it.
void SetCameraLookAt(Kivo::Framework::CameraRecord& record, const Vec4& eye, const Vec4& target);
void PlaceCameraLookAt(Kivo::Framework::CameraRecord& record, const Vec4& eye, const Vec4& target, bool measure);

// The record's view and projection (column vectors, element (r, c) at [4c + r]): an
// orthographic view of 480 x 270 HUD pixels of SpritePixelScale world units each, divided by
// the zoom.
void BuildCameraMatrices(const Kivo::Framework::CameraRecord& record, f32 view[16], f32 projection[16]);
// The battle camera's lens gives depth from -1 at the near plane to 1 at the far one; the
// render device clips depth to 0 .. 1, so the host halves and shifts the lens's depth row.
void KeepDepthInDeviceRange(f32 projection[16]);
void BuildCameraViewProjection(const Kivo::Framework::CameraRecord& record, f32 out[16]);
// The camera driver's frame for the battle: the active records updated, then record 0's
// view-projection into the battle manager's camera (and the screen-box projection's matrices)
// and its zoom into the battle view.
void UpdateBattleCameras();
// The battle's view matrices from its camera record, when that record is active.
void BattleCameraViewSetup();

// Published for the map background while a view switch runs.
struct ViewSwitchRecord {
    u8 switchActive = 0;
    i32 switchView = 0;
    Vec4 mapCentreFrom, mapCentreTo;
};
extern ViewSwitchRecord g_viewSwitchRecord;
// The map's bounding box corners in world units.
void GetMapBounds(Vec4& a, Vec4& b);

// What the battle keeps beside each camera record.
struct CameraRecordState {
    // 0 while the first view is shown, 1 in the overhead views, between during a switch.
    f32 viewBlend = 0;
    f32 distance = 0; // eye to target, as last measured
    u32 hold = 0;     // an inactive record waiting with a preset zoom
};
CameraRecordState& CameraState(const Kivo::Framework::CameraRecord& record);

// What a view switch steps from and towards.
struct ViewSwitchState {
    Vec4 fromDirection, directionAxis;
    f32 directionAngle = 0;
    Vec4 fromUp, upAxis;
    f32 upAngle = 0;
    Vec4 fromTarget, toTarget, finalTarget;
    f32 progress = 0;
    f32 blend = 0;
    u32* current = nullptr;
    u32 toView = 0;
    Vec4 cursorFromScreen, cursorToScreen, cursorWorldEnd, cursorWorld;
    u8 keepCursor = 0;
};
extern ViewSwitchState g_viewSwitchState;

constexpr i32 ViewSettleFrames = 120;

// View requests: each writes its level, resolves and switches.
void SetBaseView(BattleView& view, u32 id);
void SetBaseViewAnimated(BattleView& view, u32 id, PackedCell cell);
void RequestInputView(BattleView& view, u32 id);
void ClearInputView(BattleView& view);
void SetSelectView(BattleView& view, u32 id);
void ClearSelectView(BattleView& view);
void SetActionView(BattleView& view, u32 id, i32 cell = -1);
void ClearActionViews(BattleView& view);
// False when the resolved view is already shown.
bool ClearOverrideView(BattleView& view);
void SetCameraViewAtDefault(BattleView& view, u32 id);
// A cell to aim at in view `id` that shows the cursor inside the margins.
i32 GetDefaultViewCell(BattleView& view, u32 id);
i32 FindViewCell(BattleView& view, u32 id, i32 a, i32 b, int depth = 0);
// An invalid (negative or bit 15) cell keeps the camera's target; a view past 2 is ignored.
void SwitchView(BattleView& view, u32 id, i32 cell, bool explicitTarget);
void SetViewImmediately(BattleView& view, u32 id);

// Look-ats of the battle camera; none while a view switch drives it. Durations in seconds.
void LookAtPosition(BattleView& view, const Vec4& pos, f32 minDuration, bool keepMargins);
int LookAtCell(BattleView& view, PackedCell cell, bool keepMargins, f32 minDuration = 0.6f);
void LookAtUnit(BattleView& view, const UNIT& unit, bool keepMargins, f32 minDuration = 0.6f);
// The edge-offset test's result, or false once a look-at started.
bool LookAtCellIfOffscreen(BattleView& view, PackedCell cell, bool keepMargins);
bool FollowUnit(BattleView& view, const UNIT& unit, bool keepMargins);
bool IsBattleViewSettled(const BattleView& view);
// The target moved so that no empty border shows in the overhead views.
Vec4 ClampTargetToMapView(const BattleView& view, u32 id, const Vec4& target);
void SetZoomFraction(const BattleView& view, f32 x);
void SetBaseViewAt(BattleView& view, u32 id, bool atCursor);

} // namespace Kivo::Application
