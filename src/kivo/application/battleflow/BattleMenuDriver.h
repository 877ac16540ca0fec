#pragma once
// The battle command menus driven over the current battle's first unit of the player's side,
// for runs with --battle-menu-driver until the player turn submits its own requests: the
// controller is created with the battle, a full command request is submitted whenever no menu
// is open, and every decision handed back is logged.

namespace Kivo::Application {

// Once a frame after the battle's menu layer update; nothing without the option or a battle.
void StepBattleMenuDriver();

} // namespace Kivo::Application
