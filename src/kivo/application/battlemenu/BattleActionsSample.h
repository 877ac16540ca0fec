#pragma once
// The debug start that opens the battle's action menu with the full command list (the list the
// battle's own controller leaves to the main command panel), so the deeper action menus can be
// walked over the sample battle.
namespace Kivo::Application {

class Battle;

// Opens the menu for the battle's acting unit (else its first player unit); false when there is
// no unit or no menu yet.
bool OpenBattleActionsSample(Battle& battle, int frame);
// Once the menu opened: logs the record it hands back when it finishes.
void StepBattleActionsSample(int frame);

} // namespace Kivo::Application
