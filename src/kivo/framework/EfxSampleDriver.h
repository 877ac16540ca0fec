#pragma once
// The host's --efx-sample NAME: after start-up the program registers efx/sample.arc with the
// effect runtime, plays effect NAME at the centre of the view, plays it again each time it
// finishes and unregisters the archive at exit.

namespace Kivo::Framework {

// Once a game frame; does nothing without the option.
void StepEfxSampleDriver();
// At exit, while the effect module still runs.
void EndEfxSampleDriver();

} // namespace Kivo::Framework
