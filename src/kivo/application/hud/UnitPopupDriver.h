#pragma once
// Damage pop-ups over the current battle's first unit of the player's side, for runs with
// --popup-driver until the battle's actions post their own: a damage number every 90 battle
// steps, each post logged.

namespace Kivo::Application {

// Off until the start-up turns it on.
void SetUnitPopupDriver(bool on);
// Once a frame after the battle's menu layer update; nothing while off, or without a battle or
// the pop-up manager.
void StepUnitPopupDriver();

} // namespace Kivo::Application
