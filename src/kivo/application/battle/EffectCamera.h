#pragma once
// The effect camera: the one record through which effects take, move and hand back the battle
// camera (its active camera record).
#include "kivo/framework/CameraRecord.h"
#include "qs/QsEffCamera.h"

namespace Kivo::Application {

extern QsEffCameraRecord g_effectCamera;

// Made with the battle: nothing held, nothing followed.
void EffectCameraCreate();
// The effects take the battle camera (once until it is handed back).
void EffectCameraTakeOver();
// -1: the camera record in use; others: that battle camera record, or null.
Kivo::Framework::CameraRecord* EffectCameraRecord(int index);
// Hands the camera back when no hold, no focus, no other use and no approach remain.
void EffectCameraRelease(QsEffCameraRecord& record);
// The camera follows the effect until it ends (nothing while it follows another).
void EffectCameraFollow(QsEffHandle handle);
// A hit at `point` of the followed effect: a glide that brings the point back into the
// screen's central box when it lies outside it.
void EffectCameraLookAt(QsEffCameraRecord& record, const f32 point[4]);
// The shift (screen pixels) from a 480 x 270 screen position to the central box; false inside it.
bool EffectCameraGlideFor(const f32 screen[2], f32 out[2]);
bool EffectCameraTaken();
// The step over the camera record in use, for `fraction` of a game frame.
void EffectCameraStep(f32 fraction);

} // namespace Kivo::Application
