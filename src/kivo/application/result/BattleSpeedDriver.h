#pragma once
// A debug driver for runs with --battle-speed-driver while the sample content's pad script has
// no way to the speed toggle: once the battle lets its speed change, the driver presses the
// toggle once (the toggle's own call), and the battle posts its double-speed sound event.
namespace Kivo::Application {

// Off until the start-up turns it on.
void SetBattleSpeedDriver(bool on);
void StepBattleSpeedDriver();

} // namespace Kivo::Application
