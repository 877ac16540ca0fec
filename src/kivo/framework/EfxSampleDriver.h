#pragma once
// The host's --efx-sample NAME: after start-up the program registers efx/sample.arc with the
// effect runtime, plays effect NAME at the centre of the view, plays it again each time it
// finishes and unregisters the archive at exit.

namespace Kivo::Framework {

// The effect the driver plays; empty (the default) leaves it off. Set at start-up.
void SetEfxSample(const char* name);
// Whether a sample was set: it has the effect runtime to itself.
bool IsEfxSampleSet();
// Once a game frame; does nothing without a sample.
void StepEfxSampleDriver();
// The effect `name` of efx/sample.arc, which is read and registered on first use (and removed
// at exit); null, after a line on stderr naming `user`, when there is none.
const void* FindEfxSampleEffect(const char* name, const char* user);
// The effect runtime's camera follows the view this frame.
void FeedEfxSampleCamera();
// At exit, while the effect module still runs.
void EndEfxSampleDriver();

} // namespace Kivo::Framework
