#pragma once
// What the battle jobs ask of the battle camera: layered view-mode requests, aims at units and
// cells, and whether the camera has settled. The battle view's own layer state serves until the
// camera record with its motion lands; a test or that camera installs its own.
#include "common/Types.h"
#include "kivo/application/battle/OBJECT.h"
#include "kivo/framework/CameraRecord.h"
#include "qs/QsEffTypes.h"

namespace Kivo::Application {

class Battle;
class UNIT;

class BattleCamera {
public:
    static constexpr u32 NoView = 3;
    static constexpr i32 TransitionFrames = 120;

    virtual ~BattleCamera() = default;
    virtual u32 EffectiveView() = 0;
    virtual void SetActionLayer(u32 mode, const PackedCell* facing) = 0;
    // Clears the selection layer too.
    virtual void ClearActionLayer() = 0;
    virtual void SetSelectionLayer(u32 mode) = 0;
    virtual void ClearSelectionLayer() = 0;
    // View 0: the battle is under automatic control.
    virtual void SetInputLayerAuto() = 0;
    virtual void ClearInputLayer() = 0;
    virtual bool IsCameraStopped() = 0;
    virtual void LookAtUnit(const UNIT& unit, bool far) = 0;
    // Aims only when the unit is off the centre of the screen.
    virtual void FollowUnit(const UNIT& unit, bool far) = 0;
    virtual void SmoothAimAtUnit(const UNIT& unit, bool far, f32 frames) = 0;
    virtual void AimAtCell(PackedCell cell, bool smooth) = 0;
    virtual bool IsCellOffCentre(PackedCell cell) = 0;
};

// The installed camera, else the battle manager's view.
BattleCamera& GetBattleCamera();
// Null returns to the battle manager's view.
void SetBattleCamera(BattleCamera* camera);

// The camera wait of the battle jobs: at once with the battle's camera-skip byte set.
bool IsCameraSettled(const Battle& battle);
// Aims at a unit by its look mode (1: its raised position), near for the acting unit under
// player control and far otherwise, smoothly on request; `keep` stays near.
void LookAtUnitByRule(Battle& battle, const UNIT* unit, u32 lookMode, bool smooth, bool keep);
// Aims at a cell; with the follow flag only when the cell is off the centre.
void LookAtCell(Battle& battle, PackedCell cell);

// The highest active override record, 3 down to 1, skipping `exclude` (-1 none); else record 0.
int GetActiveCameraRecordIndexExcept(int exclude);
// Blends camera record 4 from record `from` to record `to` over max(frames, 1) frames; -1 for
// either is the active record except the other; both -1: nothing.
void StartCameraTransition(int from, int to, int frames, bool resetTimer);
// The pad's scroll for a step (at least 1): bit 24 left before bit 23 right, bit 21 up before
// bit 22 down. False when nothing is pressed.
bool GetCameraScrollStep(u32 pad, f32 step, f32& x, f32& y);
// Pans the record by the pad's scroll unless it is moving or zooming or the battle holds its
// camera; true when it pans. A pan marks the battle's scroll state and camera flags.
bool ScrollCamera(Battle& battle, Kivo::Framework::CameraRecord& record, u32 pad, f32 step);
// The free camera's frame: the held stick scrolls the active record by 5, unless an event runs
// or the battle's input is locked.
bool ScrollCameraByPad(Battle& battle);

// Copies the view of `from` into slot 0 (the view itself) or slot 1 (the blend start) of `to`.
void CopyCameraState(Kivo::Framework::CameraRecord& to, const Kivo::Framework::CameraRecord& from, int slot);
// Holds the view where it is: the active view is captured in override record 3, the blend camera
// takes it for one frame, and record 3 stops being an override.
void SnapCamera();

// The view the camera had when it began to follow an effect; `effect` 0 is not following.
struct CameraFollowRecord {
    f32 lookAt[4] = {0, 0, 0, 1};
    f32 position[4] = {0, 0, 0, 1};
    f32 direction[4] = {0, 0, 1, 0};
    f32 zoom = 1.0f;
    f32 lookAtHeight = 0.0f;
    QsEffHandle effect = 0;
};
// Starts following `effect` unless the record already follows one: the view is snapped and the
// active record's view kept in the record.
void FollowEffectWithCamera(CameraFollowRecord& follow, QsEffHandle effect);

} // namespace Kivo::Application
