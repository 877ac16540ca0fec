#pragma once
// The engine's shape sample (--gfx-sample shapes): over the title, screen 0's 3D layers show
// the built-in geometries in a row, the shape renderers filled and outlined, a quad in each
// billboard mode, a blurred rectangle of the frame and a stream-output capture drawn back,
// looked at through the camera of the sample's screen.

namespace Kivo::Application {

// Once, when the graphics system is up: the sample's render texture, filters and capture.
void StartGfxShapesScene();
// Each frame once the screens' layers are reset for it: the camera, then this frame's batches.
void DrawGfxShapesScene();
// At exit, before the graphics system goes (either sample).
void EndGfxShapesScene();

// The lights sample (--gfx-sample lights): a plane and three spheres lit by the sample
// screen's scene lights (a sun, two point lights and an ambient light), made at the start.
void StartGfxLightsScene();
void DrawGfxLightsScene();

// The deferred sample (--gfx-sample deferred): the same scene drawn into the sample screen's
// geometry buffer, lit by the light volumes of the point lights and the global lights' pass,
// put together over the title, with the point lights' flares and a corner showing the
// ping-pong target's copy of the light volumes' light.
void StartGfxDeferredScene();
void DrawGfxDeferredScene();

} // namespace Kivo::Application
