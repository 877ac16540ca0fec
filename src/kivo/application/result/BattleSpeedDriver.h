#pragma once
// A debug driver for runs with --battle-speed-driver while the sample content's pad script has
// no way to the speed toggle: once the battle lets its speed change, the driver presses the
// toggle (the toggle's own call), and the battle posts its double-speed sound event; a fixed
// number of battle frames later, when the sample battle's piece has played out and faded, it
// presses it again, and the battle posts its normal-speed event.
namespace Kivo::Application {

// Off until the start-up turns it on.
void SetBattleSpeedDriver(bool on);
void StepBattleSpeedDriver();

} // namespace Kivo::Application
