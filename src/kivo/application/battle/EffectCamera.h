#pragma once
// The effect camera: the one record through which effects take, move and hand back the battle
// camera (its active camera record).
#include "kivo/application/math/Vec4.h"
#include "kivo/framework/CameraRecord.h"
#include "qs/QsEffCamera.h"

namespace Kivo::Application {

extern QsEffCameraRecord g_effectCamera;

// The battle's two focus coordinate pairs (x1, y1, x2, y2) that an effect's camera focus aims
// at while the battle state's first word is 2; cleared with the battle's effect camera.
extern f32 g_battleFocusPairs[4];
// The battle state (first word) in which effects may aim the camera at the focus pairs.
constexpr u32 EffectFocusBattleState = 2;

// The battle camera's mode while the effects steer it; 0 otherwise.
constexpr u8 BattleCameraEffectMode = 3;
// Frames a handed-back camera takes to return to the view it had when the effects took it.
constexpr f32 EffectCameraReturnFrames = 20.0f;

// Made with the battle: nothing held, nothing followed.
void EffectCameraCreate();
// The effects take the battle camera (once until it is handed back): the view in use is kept in
// the working record and the battle camera goes into the effect mode.
void EffectCameraTakeOver();
u8 BattleCameraMode();
// The view the battle camera had when the effects took it.
const Kivo::Framework::CameraRecord& EffectCameraWorkingRecord();
// True while a handed-back camera is still on its way back.
bool EffectCameraReturning();
// -1: the camera record in use; others: that battle camera record, or null.
Kivo::Framework::CameraRecord* EffectCameraRecord(int index);
// Hands the camera back when no hold, no focus, no other use and no approach remain: it returns
// to the working record's view over 20 frames and the effect camera record is cleared.
void EffectCameraRelease(QsEffCameraRecord& record);
// Saves the camera record's two offset vectors, its distance (as the base distance) and its
// 32-bit value into the effect camera record; the hand-back puts them back.
void EffectCameraSaveOffsets(QsEffCameraRecord& record);
// The battle's focus pairs while a unit's move is chosen: the point midway between the unit's cell
// and the cursor's cell (world x, height, z, 1) less the (4.5, 0, 4.5) the focus hook adds, as two
// pairs (x, height) and (z, 1).
void SetBattleFocusPairs(const Vec4& unitCell, const Vec4& cursorCell);
// The camera follows the effect until it ends (nothing while it follows another).
void EffectCameraFollow(QsEffHandle handle);
// A hit at `point` of the followed effect: a glide that brings the point back into the
// screen's central box when it lies outside it.
void EffectCameraLookAt(QsEffCameraRecord& record, const f32 point[4]);
// The shift (screen pixels) from a 480 x 270 screen position to the central box; false inside it.
bool EffectCameraGlideFor(const f32 screen[2], f32 out[2]);
bool EffectCameraTaken();
// The step over the camera record in use, for `fraction` of a game frame; a handed-back camera
// also moves `fraction` of a frame of its return.
void EffectCameraStep(f32 fraction);

} // namespace Kivo::Application
