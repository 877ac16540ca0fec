#pragma once
// Runs with --effect-sample ID[:VARIANT] play one effect at the first player unit's cell once
// the battle map is shown, and again each time it ends: a look at one effect alone, beside the
// effects the battle's actions start themselves.
#include "common/Types.h"

namespace Kivo::Application {

// The effect to play; a negative id (the default) leaves the driver off. Set at start-up.
void SetEffectSample(i64 id, i64 variant);
// Once a battle step, after the battle manager's update; nothing while off or without a unit.
void StepEffectSampleDriver();

} // namespace Kivo::Application
