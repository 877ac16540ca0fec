#pragma once
// The host's --efx-sample NAME: after start-up the program registers efx/sample.arc with the
// effect runtime, plays effect NAME at the centre of the view, plays it again each time it
// finishes and unregisters the archive at exit.

namespace Kivo::Framework {

// The effect the driver plays; empty (the default) leaves it off. Set at start-up.
void SetEfxSample(const char* name);
// Once a game frame; does nothing without a sample.
void StepEfxSampleDriver();
// At exit, while the effect module still runs.
void EndEfxSampleDriver();

} // namespace Kivo::Framework
