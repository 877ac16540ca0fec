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
// The camera follows the effect until it ends.
void EffectCameraFollow(QsEffHandle handle);
bool EffectCameraTaken();
// The step over the camera record in use, for `fraction` of a game frame.
void EffectCameraStep(f32 fraction);

} // namespace Kivo::Application
