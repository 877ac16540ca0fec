#pragma once
// The graphics samples' own screen. The title's opaque picture covers screen 0's 3D layers, so a
// sample draws on a screen after screen 0, into the frame buffer screen 0's final copy filled,
// through a camera of its own.
#include "common/Types.h"
#include "ks/gfx/Screen.h"

namespace Kivo::Application {

// Makes the screen and adds it after screen 0; false (nothing made) without the graphics system.
bool OpenSampleScreen(ks::gfx::Screen*& screen, ks::gfx::ScreenId& id);
void CloseSampleScreen(ks::gfx::Screen*& screen, const ks::gfx::ScreenId& id);
// Camera 0 of the screen looking from `eye` at `target`: a 16:9 lens of `fovY` radians from 1 to
// 200, in the device's 0-1 depth range, as the game makes its own.
void SetSampleCamera(ks::gfx::Screen& screen, const f32 eye[3], const f32 target[3], f32 fovY);
// This frame's depth of the screen's frame buffer is the sample's own.
void ClearSampleDepth(ks::gfx::Screen& screen, const ks::gfx::ScreenId& id);

} // namespace Kivo::Application
