#pragma once
// The event's hold on the battle camera: the camera commands of event scripts aim, scroll, reset
// and zoom camera record 0, which the event takes at its first camera command and gives back,
// restored as it found it, when the event ends.
#include "common/Types.h"
#include "kivo/application/battle/OBJECT.h"
#include "kivo/framework/CameraRecord.h"

namespace Kivo::Application {

// Camera speeds are world units a frame times 15; a speed of 0 means 10.
constexpr f32 EventCameraDefaultSpeed = 10.0f;
constexpr f32 EventCameraSkipSpeed = 1024.0f;
// How far the camera stands from what it focuses on.
constexpr f32 EventCameraLookDistance = 50.0f;

struct EventCameraRecord {
    Kivo::Framework::CameraRecord saved;
    // The battle's published view the held camera overwrites.
    f32 savedViewProjection[16] = {};
    f32 savedZoom = 1;
    f32 savedDistance = 0; // the battle's eye-to-target distance at the take
    // 0 idle, 1 take, 2 give back, 3 the take waits for the battle's move, 4 the battle's move
    // runs out, 6 the zoom blends back, 7 a shake runs out.
    i32 state = 0;
    // The event's move and zoom asked for while the take waits; they start once it has taken.
    struct DeferredMove {
        u8 kept = 0;
        int kind = 0, index = 0;
        i32 a = 0;
        f32 b = 0, speed = 0;
    } deferred;
    struct DeferredZoom {
        u8 kept = 0;
        int frames = 0;
        f32 zoom = 1;
    } deferredZoom;
    u8 held = 0; // the event drives record 0; the camera driver steps it once a frame
};
extern EventCameraRecord g_eventCamera;

// The battle camera's aim: eye and look-at walk a step's length a frame from where the move
// started towards the eye of the aimed point.
constexpr u8 CameraAimMode = 6;
// A timed move starts: `frames` steps (at least 1), the eye and look-at it starts from, step
// counter 0, and the two transition values: `a` the length of a step, `b` the eye's distance to
// what it looks at (kept by the battle when not negative).
void InitMoveInterpolation(Kivo::Framework::CameraRecord& record, int frames, f32 a, f32 b);
// The record walks to `eye` over `frames` steps of `step` in the aim mode.
void StartInterpolatedMove(Kivo::Framework::CameraRecord& record, const Vec4& eye, int frames, f32 step, f32 distance);
// The record aims at `point` from the current view's eye for it, `step` world units a frame.
void AimCamera(Kivo::Framework::CameraRecord& record, const Vec4& point, f32 step);
// The grade of a record's byte 6: {0, 0, 2, 2, 1, 1, 1, 1, 3, 3, 3, 3, 3} for 0-12, 0 above.
u16 GradeOfRecordByte(const u8* record);
// The mode word a timed move of the battle camera leaves on its record.
constexpr u16 CameraMoveModeWord = 0x701;
// A timed move of the battle camera starts: InitMoveInterpolation on its record, its two move
// bytes cleared and its mode word set.
void StartCameraMove(int frames, f32 a, f32 b);
// The record is to be applied to the view again.
void MarkCameraChanged(Kivo::Framework::CameraRecord& record);
// The battle camera looks at `point` from 50 along its forward direction, reached over `frames`.
void FocusCamera(const Vec4& point, f32 frames);
// `record` takes `source`'s camera but keeps its own zoom. With a `sourceDistance` above 0 (the
// source's eye-to-target distance; a copied record keeps none of its own) the target is put
// that far along the source's direction from its eye. Answers the record's new eye-to-target
// distance, which the battle keeps.
f32 CopyCameraKeepZoom(Kivo::Framework::CameraRecord& record, const Kivo::Framework::CameraRecord& source,
                       f32 sourceDistance);

// Kind 0 the cell actor `a` stands on, 1 both actors a and b, 2 actor a's position (nothing when
// the aim is already within 0.1 of it), 3 cell (a, index) at height b steps when b >= 0, 4 back to
// the view the event took over `speed` frames, 5 a scroll by direction a times speed times b over
// speed frames, 6 and 7 the centre of side 1's or side 2's battle units.
void EventCameraCommand(int kind, int index, i32 a, f32 b, f32 speed);
// The speech area kind 1 keeps both actors in: width and height in HUD units, centred
// horizontally and 20 below the middle.
constexpr f32 EventCameraSpeechArea[2] = {320.0f, 150.0f};
// The position in the 480 x 270 HUD space through the battle camera, its offset from the middle
// scaled by `scale`; false behind the camera. Either output may be null.
bool ProjectToHudScaled(f32* x, f32* y, const Vec4& position, f32 scale);
// Pans the camera at `speed` so that both points stand in the speech area: their midpoint to the
// middle when both fit, else the first just inside the area. False when nothing moves.
bool KeepUnitsInView(const Vec4& a, const Vec4& b, f32 speed);
// The zoom clamped to 1-32, over `frames` (0: at once).
void SetEventCameraZoom(int frames, f32 zoom);
bool IsEventCameraMoving();
bool IsEventCameraZooming();
// Steps the hand-over while its state is not 0; once a frame.
void StepEventCameraHandover();
// The record's running move and zoom end at its next step (at once for an eased zoom); false
// when nothing runs.
bool FinishCameraMove(Kivo::Framework::CameraRecord& record);
// A skipped scene finishes the move of the camera it holds.
void FinishEventCameraMove();
// The event ends: the camera goes back to the battle.
void GiveBackEventCamera();
void ResetEventCamera();

} // namespace Kivo::Application
