#pragma once
// Runs with --effect-sample ID[:VARIANT] play one effect at the first player unit's cell once
// the battle map is shown, and again each time it ends; it stands in for the battle's own
// effect starts until the action performances start theirs.

namespace Kivo::Application {

// Once a battle step, after the battle manager's update; nothing without the option or a unit.
void StepEffectSampleDriver();

} // namespace Kivo::Application
