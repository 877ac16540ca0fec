#pragma once
// The model sample (--gfx-sample model): over the title, the sample meadow and its swaying
// banner drawn by their model renderers, lit by a sun, an ambient colour and a point light,
// looked at through the camera of the sample's own screen.

namespace Kivo::Application {

// Once, when the graphics system is up: the screen, the lights and the two models.
void StartGfxModelScene();
// Each frame once the screens' layers are reset for it: animation, placement, submission.
void DrawGfxModelScene();
// At exit, before the graphics system goes.
void EndGfxModelScene();

} // namespace Kivo::Application
