#pragma once
// The host's --gfx-sample KIND, samples of the graphics back-end and the effect runtime over the
// title: "fontmeta" loads the sample ".fontmeta" font through the base font loader and draws its
// atlas; "effect-limit" starts effects of several priorities in one instance group whose limit
// is below their number, so the effect module's frame step stops the surplus; "shapes" draws
// the engine's built-in geometries, shape renderers, billboards and a blur filter.

namespace Ov::Graphics {
class GraphicsManager;
}

namespace Kivo::Framework {

// Empty (the default) leaves the samples off. Set at start-up.
void SetGfxSample(const char* kind);
// Whether a sample was set.
bool IsGfxSampleSet();
// Once a game frame.
void StepGfxSampleDriver();
// After the title's layout is queued, so that what the sample draws lies over it.
void DrawGfxSample(Ov::Graphics::GraphicsManager& graphics);
// With the modules' draws, after the screens' layers were reset for the frame: the engine
// batches of the samples that draw through the graphics core.
void SubmitGfxSampleBatches();
// At exit, while the graphics manager and the effect module still run.
void EndGfxSampleDriver();

} // namespace Kivo::Framework
